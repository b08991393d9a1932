// The driver against a real CUPS scheduler: the one CUPS_SERVER names
// (tools/test.sh starts a private one with tools/cups-sandbox.sh). Without a
// reachable scheduler these tests fail; QB_SKIP_CUPS=1 skips them instead.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "internal/clock/real_clock.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/drivers/cups_job_query.h"
#include "internal/modules/print/drivers/cups_ref.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/modules/print/render/png.h"
#include "internal/process/runner.h"
#include "internal/testsupport/testsupport.h"

namespace qb::print {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A CUPS tool run in the C locale against the scheduler under test.
process::Output Tool(const std::string& program, std::vector<std::string> args) {
  // The C locale keeps the tools' messages in English, which the exact text comparisons below
  // depend on.
  auto ran = process::Run(Context::Background(), {program, std::move(args), {"LC_ALL=C"}});
  // A tool that could not be started is reported as exit code -1 with the reason as its output, so
  // callers handle it like a failed run.
  if (!ran) return {.exit_code = -1, .combined = ran.error().Message()};
  return *ran;
}

// The scheduler's administration tools, which live in sbin (often not in
// the PATH of users other than root).
std::string AdminTool(const std::string& name) {
  std::string path = "/usr/sbin/" + name;
  // Falls back to the bare name, leaving the lookup to the PATH, when the sbin file is absent or
  // not executable.
  return ::access(path.c_str(), X_OK) == 0 ? path : name;
}

class CUPSSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leaving here keeps queues_ empty, so TearDown has nothing to remove.
    if (!cups_.Use()) return;
    auto running = Tool("lpstat", {"-r"});
    // A fatal failure in SetUp keeps the test body from running, so an unreachable scheduler shows
    // up as this message and not as a string of later errors.
    ASSERT_EQ(running.combined, "scheduler is running\n")
        << "the CUPS scheduler at CUPS_SERVER=" << cups_.Server() << " cannot be reached";
    // The counter is shared by all tests of the process and the process id separates parallel
    // runs, giving names such as "qbt-4711-0" and "qbt-4711-1".
    static std::atomic<int> next{0};
    queue_ = fmt::format("qbt-{}-{}", ::getpid(), next++);
    AddQueue(queue_);
  }

  void TearDown() override {
    for (const auto& queue : queues_) Tool(AdminTool("lpadmin"), {"-x", queue});
  }

  // A queue that TearDown removes.
  void AddQueue(const std::string& name) {
    // "-E" must follow "-p": there it enables the queue and lets it accept jobs, while ahead of it
    // the option asks for encryption. The device discards what is printed.
    auto added = Tool(AdminTool("lpadmin"), {"-p", name, "-E", "-v", "file:///dev/null", "-m", "raw"});
    ASSERT_TRUE(added.Success()) << added.combined;
    // Recorded only once lpadmin has succeeded, so TearDown does not try to delete a queue that
    // was not made.
    queues_.push_back(name);
  }

  void Disable(std::vector<std::string> reason = {}, std::string queue = "") {
    // The queue name goes last, after the options: {"-r", "paper jam"} becomes {"-r", "paper jam",
    // "<queue>"}. An empty queue argument stands for the test's own queue.
    reason.push_back(queue.empty() ? queue_ : queue);
    ASSERT_TRUE(Tool(AdminTool("cupsdisable"), reason).Success());
  }
  void Enable() { ASSERT_TRUE(Tool(AdminTool("cupsenable"), {queue_}).Success()); }

  // A job that some other program sent to the queue; its job identifier.
  std::string SubmitForeign(const std::string& queue, const std::string& name) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.path() / "other.txt", "not ours\n");
    // The file need only exist until lp returns, as lp has handed its content to the scheduler by
    // then.
    auto submitted = Tool("lp", {"-d", queue, "-t", name, (dir.path() / "other.txt").string()});
    constexpr std::string_view kAnswer = "request id is ";
    EXPECT_TRUE(submitted.Success() && submitted.combined.starts_with(kAnswer)) << submitted.combined;
    // EXPECT_TRUE records the failure but carries on, so this second check keeps substr from
    // running on output that lacks the answer. Callers see the empty id.
    if (!submitted.Success() || !submitted.combined.starts_with(kAnswer)) return "";
    std::string id = submitted.combined.substr(kAnswer.size());
    // lp adds a file count after the id: "qbt-4711-0-7 (1 file(s))" is cut at the first space to
    // "qbt-4711-0-7".
    return id.substr(0, id.find(' '));
  }

  // The job-state keyword exactly as the scheduler reports it.
  std::string SchedulerState(std::string_view ref) {
    auto job = decodeCUPSRef(queue_, ref);
    // Returning the error text in place of a state makes the caller's comparison fail and show the
    // cause.
    if (!job) return job.error().Message();
    return JobState(job->number);
  }
  std::string JobState(std::int64_t number) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.path() / "job.test", ippJobStatusRequest());
    // Asks the scheduler through ipptool and not through the driver, which gives the tests a
    // second view to hold the driver's answers against.
    auto listing = Tool("ipptool", {"-tv", ippJobURI(schedulerAuthority(cups_.Server()), number),
                                    (dir.path() / "job.test").string()});
    constexpr std::string_view kKey = "job-state (enum) = ";
    auto at = listing.combined.find(kKey);
    // Without the key the whole ipptool output is returned, so a failed comparison prints what the
    // scheduler said.
    if (at == std::string::npos) return listing.combined;
    at += kKey.size();
    return listing.combined.substr(at, listing.combined.find('\n', at) - at);
  }

  // Polls the driver until the job reaches `want` (10 s at most).
  void WaitForState(std::string_view ref, std::string_view want) {
    std::string state;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      // Compares the driver's own state words, which differ from the scheduler's keywords that
      // SchedulerState returns.
      auto got = driver_.JobStatus(ctx_, queue_, ref);
      ASSERT_TRUE(got) << got.error().Message();
      state = *got;
      if (state == want) return;
    }
    FAIL() << "the job stayed " << state << ", not " << want;
  }

  // Waits (10 s at most) until the queue holds no unfinished job, through
  // the queue's listing only: asking about a job itself would make the
  // scheduler read the finished job back from its files.
  void WaitForEmptyQueue() {
    std::string listing;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      auto jobs = Tool("lpstat", {"-o", queue_});
      listing = jobs.combined;
      // Success is required as well, so that an lpstat run that fails without output does not pass
      // for an empty queue.
      if (jobs.Success() && listing.empty()) return;
    }
    FAIL() << "the queue still holds " << listing;
  }

  std::string PrintTracked(std::string_view document) {
    auto ref = driver_.PrintTracked(ctx_, queue_, png_, {.DocumentName = std::string(document), .Copies = 1,
                                                         .LabelWidth = 50, .DPI = 300});
    EXPECT_TRUE(ref) << ref.error().Message();
    // A failed print yields an empty reference, which decodeCUPSRef refuses, so later steps fail
    // without reading a missing value.
    return ref.value_or("");
  }

  testing::CUPSScheduler cups_;
  std::string queue_;
  std::vector<std::string> queues_;
  clock::RealClock clock_;
  // Must stay below clock_: members are initialised in the order they are declared, and the driver
  // is given the clock here.
  CUPSDriver driver_{logging::Discard(), clock_};
  Context ctx_ = Context::Background();
  Bytes png_ = *encodePNG(*Image::New(16, 64, kWhite));
};

TEST_F(CUPSSchedulerTest, DiscoverListsTheQueuesWithTheirState) {
  // Looks for this test's queue by name, since the scheduler may hold others. A failed discovery
  // is recorded and then treated as an empty list.
  auto find = [&]() -> std::optional<PrinterInfo> {
    auto printers = driver_.Discover(ctx_);
    EXPECT_TRUE(printers) << printers.error().Message();
    for (const auto& printer : printers.value_or(std::vector<PrinterInfo>{})) {
      if (printer.Name == queue_) return printer;
    }
    return std::nullopt;
  };
  auto found = find();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Driver, "os_driver");
  EXPECT_TRUE(found->IsOnline);
  Disable();
  // A stopped queue must still be listed; only its online flag changes.
  found = find();
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->IsOnline);
}

TEST_F(CUPSSchedulerTest, StatusReportsAStoppedQueueWithItsReason) {
  auto status = driver_.Status(ctx_, queue_);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Online);
  EXPECT_EQ(status->Error, "");

  Disable({"-r", "paper jam"});
  status = driver_.Status(ctx_, queue_);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->Online);
  // The text given to cupsdisable has to come back unchanged as the error.
  EXPECT_EQ(status->Error, "paper jam");
}

TEST_F(CUPSSchedulerTest, AnUnknownQueueIsOfflineWithoutFailing) {
  // The two calls treat a missing queue differently: Status succeeds with an offline result that
  // carries the lpstat failure, while PrintTracked returns an error with lp's exit status and
  // output.
  auto status = driver_.Status(ctx_, queue_ + "-missing");
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->Online);
  EXPECT_TRUE(status->Error.starts_with("lpstat failed: ")) << status->Error;

  auto ref = driver_.PrintTracked(ctx_, queue_ + "-missing", png_, {.DocumentName = "Quarn-1"});
  ASSERT_FALSE(ref);
  EXPECT_TRUE(ref.error().Message().starts_with("lp failed: exit status 1, output: ")) << ref.error().Message();
}

TEST_F(CUPSSchedulerTest, TrackedJobIsHeldResumedAndFollowedToItsEnd) {
  Disable();  // the job waits in the queue
  std::string ref = PrintTracked("Quarn-01HOLD");
  auto job = decodeCUPSRef(queue_, ref);
  ASSERT_TRUE(job) << ref;
  // The job number is not known beforehand, so it is read from the reference and used to rebuild
  // the exact text expected.
  EXPECT_EQ(ref, encodeCUPSRef(fmt::format("{}-{}", queue_, job->number), "Quarn-01HOLD"));
  EXPECT_EQ(SchedulerState(ref), "pending");
  EXPECT_EQ(driver_.JobStatus(ctx_, queue_, ref), "submitted");

  ASSERT_TRUE(driver_.HoldJob(ctx_, queue_, ref));
  EXPECT_EQ(SchedulerState(ref), "pending-held");
  // The driver says "submitted" both before and after the hold, so the scheduler's keyword is what
  // proves that the hold took effect.
  EXPECT_EQ(driver_.JobStatus(ctx_, queue_, ref), "submitted");
  // The queue is started before the job is resumed, so that the hold alone is what keeps the job
  // from printing.
  Enable();
  EXPECT_EQ(SchedulerState(ref), "pending-held") << "a held job does not print";

  ASSERT_TRUE(driver_.ResumeJob(ctx_, queue_, ref));
  // Printing runs in the scheduler after ResumeJob has returned, hence the polling.
  WaitForState(ref, "completed");
  EXPECT_EQ(SchedulerState(ref), "completed");
}

TEST_F(CUPSSchedulerTest, CancelledJobReportsCancelled) {
  // On a stopped queue the job cannot finish before the cancel reaches it.
  Disable();
  std::string ref = PrintTracked("Quarn-01CANCEL");
  ASSERT_TRUE(driver_.CancelJob(ctx_, queue_, ref));
  EXPECT_EQ(SchedulerState(ref), "canceled");
  // The spelling differs on purpose of the check: the scheduler's keyword is "canceled", the
  // driver's word is "cancelled".
  WaitForState(ref, "cancelled");

  // The scheduler's refusal is a failure that says why.
  auto job = decodeCUPSRef(queue_, ref);
  ASSERT_TRUE(job);
  // The job has already ended, so a second cancel is refused, and the message must carry both the
  // full id and the bare number.
  auto again = driver_.CancelJob(ctx_, queue_, ref);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(),
            fmt::format("cancel job {} failed: scheduler answered client-error-not-possible (Job #{} is already "
                        "canceled - can't cancel.)",
                        job->id, job->number));
}

TEST_F(CUPSSchedulerTest, CancelTouchesOnlyThatJobBesideAQueueNamedLikeIt) {
  Disable();
  std::string ref = PrintTracked("Quarn-01EXACT");
  auto job = decodeCUPSRef(queue_, ref);
  ASSERT_TRUE(job) << ref;
  // A queue named like the job ("<queue>-<n>"), holding a job of its own.
  AddQueue(job->id);
  // Text such as "qbt-4711-0-7" now names both a job and a queue. This queue is stopped too, so
  // its job is still waiting when the cancel is checked.
  Disable({}, job->id);
  std::string other = SubmitForeign(job->id, "Other-1");
  ASSERT_FALSE(other.empty());
  // Queue names hold hyphens, so the number is what follows the last one: "qbt-4711-0-7-8" gives
  // 8.
  std::int64_t other_number = std::stoll(other.substr(other.rfind('-') + 1));

  ASSERT_TRUE(driver_.CancelJob(ctx_, queue_, ref));
  EXPECT_EQ(SchedulerState(ref), "canceled");
  // Asked by number because SchedulerState would refuse this id: after the prefix of queue_ it
  // leaves "7-8", which is not a decimal number.
  EXPECT_EQ(JobState(other_number), "pending") << other;
}

TEST_F(CUPSSchedulerTest, ForeignJobsAreNeitherReportedNorTouched) {
  Disable();
  std::string id = SubmitForeign(queue_, "Other-1");
  ASSERT_FALSE(id.empty());
  // This reference is well formed and passes decodeCUPSRef. Only the name the scheduler holds,
  // "Other-1", contradicts it, so the driver has to compare the two.
  std::string ref = encodeCUPSRef(id, "Quarn-1");

  EXPECT_EQ(driver_.JobStatus(ctx_, queue_, ref), "unconfirmed");
  auto cancelled = driver_.CancelJob(ctx_, queue_, ref);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().Message(),
            "cannot verify this Brenk job; use the OS print queue: print job ownership could not be verified");
  // The refused cancel must leave the job as it was.
  EXPECT_EQ(SchedulerState(ref), "pending");

  // A job number the scheduler does not know is not confirmed either.
  EXPECT_EQ(driver_.JobStatus(ctx_, queue_, encodeCUPSRef(queue_ + "-999999", "Quarn-1")), "unconfirmed");
}

TEST_F(CUPSSchedulerTest, AJobIsFoundByItsNameWhileWaitingAndOnceDone) {
  Disable();
  std::string ref = PrintTracked("Quarn-01FIND");
  // A second job whose name merely begins with the wanted one shows that the search matches the
  // whole name.
  ASSERT_FALSE(SubmitForeign(queue_, "Quarn-01FINDX").empty());
  auto waiting = driver_.FindJob(ctx_, queue_, "Quarn-01FIND");
  ASSERT_TRUE(waiting) << waiting.error().Message();
  EXPECT_EQ(waiting->ref, ref);
  EXPECT_FALSE(waiting->incoming);
  // No match is a successful search with an empty reference, unlike the unknown queue at the end,
  // which is an error.
  EXPECT_EQ(driver_.FindJob(ctx_, queue_, "Quarn-01NONE")->ref, "");

  Enable();
  WaitForEmptyQueue();
  auto done = driver_.FindJob(ctx_, queue_, "Quarn-01FIND");
  ASSERT_TRUE(done) << done.error().Message();
  EXPECT_EQ(done->ref, ref) << "a finished job is still found";
  EXPECT_FALSE(done->incoming);
  EXPECT_EQ(driver_.FindJob(ctx_, queue_, "Quarn-01NONE")->ref, "");
  // Asked after the searches because it queries the job directly, which WaitForEmptyQueue takes
  // care not to do.
  EXPECT_EQ(SchedulerState(ref), "completed");

  auto unknown = driver_.FindJob(ctx_, queue_ + "-missing", "Quarn-01FIND");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().Message().starts_with("job search: ")) << unknown.error().Message();
}

// A submission cut between the job's creation and its document (the program
// killed mid-hand-over) leaves a job the scheduler waits on: found as such, it
// can be cancelled, and nothing of it prints.
TEST_F(CUPSSchedulerTest, AJobWhoseDocumentNeverCameIsFoundIncomingAndCanBeCancelled) {
  testsupport::TempDir dir;
  // Create-Job alone opens a job without sending a document. ipptool fills in $uri and $user, and
  // the STATUS line makes it fail on another answer, so its exit status also covers the
  // scheduler's reply.
  testsupport::WriteFile(dir.path() / "create.test",
                         "{\nOPERATION Create-Job\nGROUP operation-attributes-tag\n"
                         "ATTR charset attributes-charset utf-8\nATTR language attributes-natural-language en\n"
                         "ATTR uri printer-uri $uri\nATTR name requesting-user-name $user\n"
                         "ATTR name job-name Quarn-01CUT\nSTATUS successful-ok\n}\n");
  auto created = Tool("ipptool", {"-tv", cupsQueueURI(queue_), (dir.path() / "create.test").string()});
  ASSERT_TRUE(created.Success()) << created.combined;

  auto found = driver_.FindJob(ctx_, queue_, "Quarn-01CUT");
  ASSERT_TRUE(found) << found.error().Message();
  ASSERT_FALSE(found->ref.empty());
  // This flag is what separates the job from one that has its document and merely waits, for which
  // the test above expects false.
  EXPECT_TRUE(found->incoming);
  ASSERT_TRUE(driver_.CancelJob(ctx_, queue_, found->ref));
  EXPECT_EQ(SchedulerState(found->ref), "canceled");
  WaitForEmptyQueue();
}

TEST_F(CUPSSchedulerTest, RawAndPDFDocumentsAreAccepted) {
  Bytes zpl = {'^', 'X', 'A', '^', 'F', 'D', 'x', '^', 'X', 'Z'};
  EXPECT_TRUE(driver_.PrintRaw(ctx_, queue_, zpl, {.Copies = 2}));
  // A stub without pages is enough, as the test asks for acceptance and the queue is raw.
  std::string_view pdf = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
  EXPECT_TRUE(driver_.PrintPDF(ctx_, queue_, Bytes(pdf.begin(), pdf.end()), {}));
  // The queue is running, so the jobs may be done already; "-W all" lists finished jobs along with
  // waiting ones.
  auto jobs = Tool("lpstat", {"-W", "all", "-o", queue_});
  EXPECT_NE(jobs.combined.find(queue_ + "-"), std::string::npos) << jobs.combined;
}

}  // namespace
}  // namespace qb::print
