// The driver against recording stand-ins for lp, lpstat and ipptool: exact
// arguments, environment, files and error texts.

#include "internal/modules/print/drivers/cups_driver.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "internal/clock/fake_clock.h"
#include "internal/modules/print/drivers/cups_job_query.h"
#include "internal/modules/print/drivers/cups_ref.h"
#include "internal/modules/print/render/png.h"
#include "internal/testsupport/testsupport.h"

namespace qb::print {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

// Each fake records its arguments (NUL-separated) and environment, copies
// the file named by its last argument (with that file's mode and path),
// prints its scripted standard output and error, and exits with its
// scripted code: those scripted for its n-th run when there are, else the
// ones for every run.
class FakeTools {
 public:
  // One script serves all three tools and differs only in t. It writes NUL-ended arguments and
  // environment entries, so that values with spaces or line breaks come back whole. The empty for
  // loop leaves the last argument in last, and only if that names a file are the file, mode and
  // path records renewed.
  FakeTools() {
    for (const char* tool : {"lp", "lpstat", "ipptool"}) {
      fs::path script = dir_.path() / tool;
      WriteFile(script, "#!/bin/sh\n"
                        "d='" + dir_.path().string() + "'; t=" + tool + "\n"
                        "printf '%s\\0' \"$@\" > \"$d/$t.args\"\n"
                        "env -0 > \"$d/$t.env\"\n"
                        "for last; do :; done\n"
                        "if [ -f \"$last\" ]; then\n"
                        "  cp \"$last\" \"$d/$t.file\"; stat -c %a \"$last\" > \"$d/$t.mode\"\n"
                        "  printf '%s' \"$last\" > \"$d/$t.path\"\n"
                        "fi\n"
                        "n=$(($(cat \"$d/$t.runs\" 2>/dev/null || echo 0) + 1)); echo $n > \"$d/$t.runs\"\n"
                        "a=\"$d/$t\"; [ -f \"$a.$n.rc\" ] && a=\"$a.$n\"\n"
                        "[ -f \"$a.out\" ] && cat \"$a.out\"\n"
                        "[ -f \"$a.err\" ] && cat \"$a.err\" >&2\n"
                        "exit $(cat \"$a.rc\" 2>/dev/null || echo 0)\n");
      fs::permissions(script, fs::perms::owner_all);
    }
  }

  // Full paths, so no lookup in PATH can reach the tools installed on the machine.
  CUPSTools Tools() const {
    return {(dir_.path() / "lp").string(), (dir_.path() / "lpstat").string(), (dir_.path() / "ipptool").string()};
  }

  // Sets the answer for every run without its own. The error text is written even when empty, so
  // that none from an earlier Answer stays.
  void Answer(const std::string& tool, std::string_view out, int exit_code = 0, std::string_view err = "") {
    WriteFile(Path(tool, "out"), out);
    WriteFile(Path(tool, "err"), err);
    WriteFile(Path(tool, "rc"), std::to_string(exit_code));
  }
  // The answer of the tool's `run`-th run only (counted from 1).
  void AnswerRun(const std::string& tool, int run, std::string_view out, int exit_code = 0) {
    // The script picks a run's own answer by its .rc file, so that file must exist even for exit
    // code 0. Runs are counted over the whole test, and a new Answer does not restart the count.
    WriteFile(Path(tool, std::to_string(run) + ".out"), out);
    WriteFile(Path(tool, std::to_string(run) + ".rc"), std::to_string(exit_code));
  }

  // True once the tool has run at all in this test, since the args file is never removed.
  bool Ran(const std::string& tool) const { return fs::exists(Path(tool, "args")); }

  Args ArgsOf(const std::string& tool) const { return Split(ReadFile(Path(tool, "args"))); }

  // The entries of the tool's environment named `name`, in order.
  Args EnvOf(const std::string& tool, const std::string& name) const {
    Args values;
    for (const auto& entry : Split(ReadFile(Path(tool, "env")))) {
      // The "=" keeps out longer names with the same start. Two entries of one name would give two
      // values, so a comparison with Args{"C"} also proves that the inherited value was replaced.
      if (entry.starts_with(name + "=")) values.push_back(entry.substr(name.size() + 1));
    }
    return values;
  }

  // These are records of the last run whose final argument named a file; a run such as lp with -H
  // hold leaves them as they were.
  std::string FileOf(const std::string& tool) const { return ReadFile(Path(tool, "file")); }
  std::string FileModeOf(const std::string& tool) const { return ReadFile(Path(tool, "mode")); }
  fs::path FilePathOf(const std::string& tool) const { return ReadFile(Path(tool, "path")); }

 private:
  fs::path Path(const std::string& tool, const std::string& what) const { return dir_.path() / (tool + "." + what); }

  // Each part ends with a NUL, so two ended parts give two entries and no empty one after them.
  // Text without an ending NUL would be dropped.
  static Args Split(const std::string& text) {
    Args parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
      parts.push_back(text.substr(start, end - start));
    }
    return parts;
  }

  testsupport::TempDir dir_;
};

// Puts the fakes, an own TMPDIR and a known environment around one driver. The members are built
// in the order declared, so the log, clock and tools exist before driver_, which is destroyed
// before them.
class CUPSDriverTest : public ::testing::Test {
 protected:
  CUPSDriverTest() : driver_(log_.Logger(), clock_, fakes_.Tools()) {
    // Set after the driver is built, which works because these variables are read when a call is
    // made.
    env_.Set("TMPDIR", tmp_.path().string());
    // A locale other than C, so that a forced C locale and an inherited one can be told apart.
    env_.Set("LC_ALL", "de_DE.UTF-8");
    env_.Set("CUPS_SERVER", "127.0.0.1:8631");
  }
  // Runs after each test body, while the captured log still exists, so every test also checks
  // this.
  ~CUPSDriverTest() override { EXPECT_TRUE(log_.Lines().empty()) << "the driver logs nothing"; }

  // The submitted file is private, was named after the pattern in TMPDIR,
  // held the data, and is gone once the call returned.
  void ExpectSubmittedFile(const std::string& tool, std::string_view prefix, std::string_view suffix,
                           const Bytes& data) {
    fs::path path = fakes_.FilePathOf(tool);
    EXPECT_EQ(path.parent_path(), tmp_.path());
    std::string name = path.filename().string();
    // The name must be longer than prefix and suffix together, which proves a generated part
    // between them.
    EXPECT_TRUE(name.starts_with(prefix) && name.ends_with(suffix) && name.size() > prefix.size() + suffix.size())
        << name;
    EXPECT_EQ(fakes_.FileModeOf(tool), "600\n");
    EXPECT_EQ(fakes_.FileOf(tool), std::string(data.begin(), data.end()));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << "no file is left behind";
  }

  // The file name differs from run to run, so expected argument lists take it from the record, and
  // ExpectSubmittedFile checks its form.
  std::string LastArg(const std::string& tool) const { return fakes_.ArgsOf(tool).back(); }

  // ipptool's last run sent exactly `request`, in a "<prefix>*.test" file,
  // for `uri`, in the C locale and with a 3-second time-out.
  void ExpectIPPRequest(std::string_view uri, std::string_view prefix, std::string_view request) {
    EXPECT_EQ(fakes_.ArgsOf("ipptool"), (Args{"-tv", "-T", "3", std::string(uri), LastArg("ipptool")}));
    EXPECT_EQ(fakes_.EnvOf("ipptool", "LC_ALL"), Args{"C"});
    ExpectSubmittedFile("ipptool", prefix, ".test", Bytes(request.begin(), request.end()));
  }

  testsupport::ScopedEnv env_;
  testsupport::TempDir tmp_;
  testsupport::CapturedLog log_;
  FakeTools fakes_;
  clock::FakeClock clock_{std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000))};
  CUPSDriver driver_;
  Context ctx_ = Context::Background();
};

// Dereferences both results unchecked, so use it only with sizes that Image::New accepts.
Bytes PNGOf(int width, int height) { return *encodePNG(*Image::New(width, height, kWhite)); }

TEST_F(CUPSDriverTest, IsEveryKindOfDriver) {
  PrinterDriver* driver = &driver_;
  EXPECT_EQ(driver->ID(), "os_driver");
  // The casts pick the address of the right base: with several bases, the interfaces of one driver
  // object can lie at different addresses.
  EXPECT_EQ(AsTracked(driver), static_cast<TrackedPrinterDriver*>(&driver_));
  EXPECT_EQ(AsHoldable(driver), static_cast<HoldablePrinterDriver*>(&driver_));
  auto made = NewDefaultDriver(logging::Discard(), clock_);
  EXPECT_NE(AsTracked(made.get()), nullptr);
  EXPECT_NE(AsHoldable(made.get()), nullptr);
}

TEST_F(CUPSDriverTest, TrackedPrintSendsTheLabelAndReturnsTheReference) {
  fakes_.Answer("lp", "request id is Front_Desk-42 (1 file(s))\n");
  Bytes png = PNGOf(8, 600);
  // 600 pixels at 300 DPI are 2 inches or 50.8 mm, which becomes the 51 in Custom.50x51mm; the
  // width of 50 is taken as it is. Zero copies become one.
  PrintOpts opts{.DocumentName = "Quarn-7", .Copies = 0, .LabelWidth = 50, .DPI = 300, .ImageHeight = 600};
  auto ref = driver_.PrintTracked(ctx_, "Front_Desk", png, opts);
  ASSERT_TRUE(ref) << ref.error().Message();
  EXPECT_EQ(*ref, R"({"id":"Front_Desk-42","document":"Quarn-7"})");
  EXPECT_EQ(fakes_.ArgsOf("lp"), (Args{"-d", "Front_Desk", "-n", "1", "-t", "Quarn-7", "-o", "media=Custom.50x51mm",
                                       "-o", "fit-to-page", LastArg("lp")}));
  EXPECT_EQ(fakes_.EnvOf("lp", "LC_ALL"), Args{"C"});
  ExpectSubmittedFile("lp", "quarn-print-", ".png", png);
}

TEST_F(CUPSDriverTest, TrackedPrintWithoutAJobInTheAnswerSucceedsUntracked) {
  // No output, no fourth word, a capital R and other wording: each lacks the exact "request id is"
  // with a job after it, yet lp exited with 0, so the print counts as done.
  for (std::string_view answer : {"", "request id is\n", "Request id is A-1 (1 file(s))\n", "job A-1 queued\n"}) {
    fakes_.Answer("lp", answer);
    auto ref = driver_.PrintTracked(ctx_, "A", PNGOf(2, 2), {.DocumentName = "Quarn-1"});
    ASSERT_TRUE(ref) << answer;
    EXPECT_EQ(*ref, "") << answer;
  }
  fakes_.Answer("lp", "request id is A-5 (1 file(s))\n");
  EXPECT_TRUE(driver_.Print(ctx_, "A", PNGOf(2, 2), {}));
  // Without a document name there is no -t, and without a label width no media option.
  EXPECT_EQ(fakes_.ArgsOf("lp"), (Args{"-d", "A", "-n", "1", "-o", "fit-to-page", LastArg("lp")}));
}

TEST_F(CUPSDriverTest, FailedSubmissionsReportTheToolAndItsOutput) {
  struct Case {
    const char* name;
    std::function<Status()> call;
    std::string want;
  };
  Bytes data = {'^', 'X', 'A'};
  const Case cases[] = {
      {"png", [&] { return driver_.Print(ctx_, "A", data, {.DocumentName = "Quarn-1"}); },
       "lp failed: exit status 2, output: out\nerr\n"},
      {"raw", [&] { return driver_.PrintRaw(ctx_, "A", data, {}); },
       "lp -o raw failed: exit status 2, output: out\nerr\n"},
      {"pdf", [&] { return driver_.PrintPDF(ctx_, "A", data, {}); },
       "lp (pdf) failed: exit status 2, output: out\nerr\n"},
  };
  // Output and error text are given separately and must both appear in the message, in the order
  // the script writes them.
  fakes_.Answer("lp", "out\n", 2, "err\n");
  for (const auto& c : cases) {
    auto done = c.call();
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().Message(), c.want) << c.name;
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << c.name;
  }
}

// The two kinds of failure must stay apart: after a refusal no job exists and the document can be
// sent again, which a failed connection does not prove.
TEST_F(CUPSDriverTest, AQueueThatRefusesJobsSaysSoBySentinel) {
  fakes_.Answer("lp", "", 1, "lp: Destination \"A\" is not accepting jobs.\n");
  auto refused = driver_.PrintTracked(ctx_, "A", PNGOf(2, 2), {.DocumentName = "Quarn-1"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), ErrNotAccepting)) << refused.error().Message();
  fakes_.Answer("lp", "", 1, "lp: Unable to connect to server\n");
  auto failed = driver_.PrintTracked(ctx_, "A", PNGOf(2, 2), {.DocumentName = "Quarn-1"});
  ASSERT_FALSE(failed);
  EXPECT_FALSE(Is(failed.error(), ErrNotAccepting));
}

TEST_F(CUPSDriverTest, RawAndPDFPrintsInTheInheritedLocale) {
  Bytes zpl = {'^', 'X', 'A', '^', 'X', 'Z'};
  // DocumentName and LabelWidth are set to show that a raw print leaves them out of the arguments.
  ASSERT_TRUE(driver_.PrintRaw(ctx_, "Zebra", zpl, {.DocumentName = "Quarn-2", .Copies = 4, .LabelWidth = 50}));
  EXPECT_EQ(fakes_.ArgsOf("lp"), (Args{"-d", "Zebra", "-n", "4", "-o", "raw", LastArg("lp")}));
  EXPECT_EQ(fakes_.EnvOf("lp", "LC_ALL"), Args{"de_DE.UTF-8"});
  ExpectSubmittedFile("lp", "quarn-zpl-", ".zpl", zpl);

  Bytes pdf = {'%', 'P', 'D', 'F', '-'};
  // A negative number of copies becomes one, and the DPI adds no argument.
  ASSERT_TRUE(driver_.PrintPDF(ctx_, "Zebra", pdf, {.DocumentName = "Quarn-3", .Copies = -1, .DPI = 203}));
  EXPECT_EQ(fakes_.ArgsOf("lp"), (Args{"-d", "Zebra", "-n", "1", LastArg("lp")}));
  EXPECT_EQ(fakes_.EnvOf("lp", "LC_ALL"), Args{"de_DE.UTF-8"});
  ExpectSubmittedFile("lp", "quarn-label-", ".pdf", pdf);
}

TEST_F(CUPSDriverTest, TemporaryFileFailuresStopBeforeTheCommand) {
  // The directory does not exist, so creating the file fails before lp is started.
  env_.Set("TMPDIR", (tmp_.path() / "missing").string());
  auto done = driver_.PrintRaw(ctx_, "A", Bytes{1}, {});
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().Message().starts_with("create temp file: open " + (tmp_.path() / "missing").string() +
                                                 "/quarn-zpl-"))
      << done.error().Message();
  EXPECT_FALSE(fakes_.Ran("lp"));
}

TEST_F(CUPSDriverTest, DiscoverReadsLpstatInTheCLocale) {
  // Front_Desk is idle and the default; Kitchen is disabled, with its reason on an indented second
  // line that must not count as a printer.
  fakes_.Answer("lpstat",
                "printer Front_Desk is idle.  enabled since Tue 12 Mar 2024\n"
                "printer Kitchen disabled since Tue 12 Mar 2024 -\n\tpaper jam\n"
                "system default destination: Front_Desk\n");
  auto printers = driver_.Discover(ctx_);
  ASSERT_TRUE(printers) << printers.error().Message();
  ASSERT_EQ(printers->size(), 2u);
  EXPECT_TRUE((*printers)[0].IsDefault && (*printers)[0].IsOnline);
  EXPECT_TRUE(!(*printers)[1].IsDefault && !(*printers)[1].IsOnline);
  EXPECT_EQ(fakes_.ArgsOf("lpstat"), (Args{"-p", "-d"}));
  EXPECT_EQ(fakes_.EnvOf("lpstat", "LC_ALL"), Args{"C"});

  // The exit code is the same 1 as for a scheduler without queues, so the text alone makes this an
  // error.
  fakes_.Answer("lpstat", "lpstat: Scheduler is not running.\n", 1);
  EXPECT_EQ(driver_.Discover(ctx_).error().Message(),
            "lpstat failed: exit status 1, output: lpstat: Scheduler is not running.\n");
}

TEST_F(CUPSDriverTest, DiscoverOnASchedulerWithoutQueuesFindsNone) {
  // What lpstat -p -d says there, and exits 1.
  constexpr std::string_view kOut = "no system default destination\n";
  constexpr std::string_view kErr = "lpstat: No destinations added.\n";
  fakes_.Answer("lpstat", kOut, 1, kErr);
  auto printers = driver_.Discover(ctx_);
  ASSERT_TRUE(printers) << printers.error().Message();
  EXPECT_TRUE(printers->empty());

  // Only that exit with that line.
  struct Case {
    std::string_view err;
    int exit_code;
  };
  // The first case has the right line with exit code 2, the second has exit code 1 with a line
  // that only begins the same way.
  for (const auto& c : {Case{kErr, 2}, Case{"lpstat: No destinations added. Retrying\n", 1}}) {
    fakes_.Answer("lpstat", kOut, c.exit_code, c.err);
    auto failed = driver_.Discover(ctx_);
    ASSERT_FALSE(failed) << c.err;
    EXPECT_EQ(failed.error().Message(), fmt::format("lpstat failed: exit status {}, output: {}{}", c.exit_code,
                                                    kOut, c.err));
  }
}

TEST_F(CUPSDriverTest, DiscoverWithoutCUPSSaysWhatToInstall) {
  // Only lpstat is replaced, since Discover runs no other tool.
  CUPSDriver missing(logging::Discard(), clock_, {.lpstat = (tmp_.path() / "no-lpstat").string()});
  auto printers = missing.Discover(ctx_);
  ASSERT_FALSE(printers);
  EXPECT_TRUE(printers.error().Message().starts_with("CUPS not found — install cups-client: "))
      << printers.error().Message();
}

TEST_F(CUPSDriverTest, StatusNeverFails) {
  // The reason stands on the line after the printer's and becomes the Error text without its tab.
  fakes_.Answer("lpstat", "printer Kitchen disabled since Tue 12 Mar 2024 -\n\tpaper jam\n");
  auto status = driver_.Status(ctx_, "Kitchen");
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->Online);
  EXPECT_EQ(status->Error, "paper jam");
  EXPECT_EQ(status->LastSeen, clock_.Now()) << "stamped by the driver's clock";
  EXPECT_EQ(fakes_.ArgsOf("lpstat"), (Args{"-p", "Kitchen"}));
  EXPECT_EQ(fakes_.EnvOf("lpstat", "LC_ALL"), Args{"C"});

  // A failed lpstat still gives a value, and the Error text holds the exit status without the
  // tool's output.
  fakes_.Answer("lpstat", "lpstat: Invalid destination name in list \"Kitchen\".\n", 1);
  status = driver_.Status(ctx_, "Kitchen");
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->Online);
  EXPECT_EQ(status->Error, "lpstat failed: exit status 1");
  EXPECT_EQ(status->LastSeen, clock_.Now());
}

// The ipptool listing for a job with this name and state.
std::string Listing(std::string_view name, std::string_view state) {
  // Imitates the indented "name (type) = value" lines that the job query reads. Any name or state
  // can be put in, even a state the driver does not know.
  return "    Get-Job-Attributes                                          [PASS]\n"
         "        job-name (nameWithoutLanguage) = " + std::string(name) + "\n"
         "        job-state (enum) = " + std::string(state) + "\n";
}

TEST_F(CUPSDriverTest, JobStatusAsksTheSchedulerOfTheTools) {
  // The state processing-stopped is reported as plain processing. The completed on standard error
  // is a decoy: reading both streams together could give the wrong state.
  fakes_.Answer("ipptool", Listing("Quarn-7", "processing-stopped"), 0, "job-state (enum) = completed\n");
  auto state = driver_.JobStatus(ctx_, "Front_Desk", encodeCUPSRef("Front_Desk-+0042", "Quarn-7"));
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_EQ(*state, "processing") << "standard error is not read";
  // The URI carries the parsed job number.
  ExpectIPPRequest("ipp://127.0.0.1:8631/jobs/42", "quarn-job-status-",
                   "{\n"
                   "OPERATION Get-Job-Attributes\n"
                   "GROUP operation-attributes-tag\n"
                   "ATTR charset attributes-charset utf-8\n"
                   "ATTR language attributes-natural-language en\n"
                   "ATTR uri job-uri $uri\n"
                   "ATTR name requesting-user-name $user\n"
                   "ATTR keyword requested-attributes job-state,job-name\n"
                   "STATUS successful-ok\n"
                   "EXPECT job-state OF-TYPE enum\n"
                   "DISPLAY job-state\n"
                   "DISPLAY job-name\n"
                   "}\n");

  // Without CUPS_SERVER the host falls back to localhost and no port is written. Index 3 is the
  // URI, after -tv, -T and 3.
  env_.Unset("CUPS_SERVER");
  ASSERT_TRUE(driver_.JobStatus(ctx_, "Front_Desk", encodeCUPSRef("Front_Desk-42", "Quarn-7")));
  EXPECT_EQ(fakes_.ArgsOf("ipptool")[3], "ipp://localhost/jobs/42");
}

TEST_F(CUPSDriverTest, UnprovenJobsAreUnconfirmedAndAFailedQueryIsAnError) {
  std::string ref = encodeCUPSRef("A-42", "Quarn-7");
  struct Case {
    const char* name;
    std::string out;
    int exit_code;
  };
  // In the first case number 42 is completed but carries another document name, so its state must
  // not be passed off as ours; in the second the name fits but the state is not a known one.
  const Case cases[] = {
      {"other job name", Listing("Quarn-8", "completed"), 0},
      {"no state", Listing("Quarn-7", "unknown-state"), 0},
  };
  for (const auto& c : cases) {
    fakes_.Answer("ipptool", c.out, c.exit_code);
    auto state = driver_.JobStatus(ctx_, "A", ref);
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ(*state, "unconfirmed") << c.name;
  }
  // No answer says nothing of the job, which keeps its last known state.
  fakes_.Answer("ipptool", "", 1);
  auto failed = driver_.JobStatus(ctx_, "A", ref);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("job status query: ")) << failed.error().Message();
  // The reference names queue B while the address is A, so decoding fails and there is no query.
  auto state = driver_.JobStatus(ctx_, "A", encodeCUPSRef("B-42", "Quarn-7"));
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().Message(), "invalid print job reference");
}

TEST_F(CUPSDriverTest, ControlsRunTheirCommandOnlyForAProvenJob) {
  // A completed job is enough here: the driver checks that the job is ours and leaves it to lp
  // whether its state allows a hold.
  fakes_.Answer("ipptool", Listing("Quarn-7", "completed"));
  std::string ref = encodeCUPSRef("A-42", "Quarn-7");
  ASSERT_TRUE(driver_.HoldJob(ctx_, "A", ref));
  EXPECT_EQ(fakes_.ArgsOf("lp"), (Args{"-i", "A-42", "-H", "hold"}));
  EXPECT_EQ(fakes_.EnvOf("lp", "LC_ALL"), Args{"de_DE.UTF-8"});
  ASSERT_TRUE(driver_.ResumeJob(ctx_, "A", ref));
  EXPECT_EQ(fakes_.ArgsOf("lp"), (Args{"-i", "A-42", "-H", "resume"}));
}

TEST_F(CUPSDriverTest, CancelSendsCancelJobForTheCheckedJob) {
  // This answer serves both runs of ipptool, the query that proves the job and the cancel after
  // it. The records checked below are those of the cancel, which ran last.
  fakes_.Answer("ipptool", Listing("Quarn-7", "pending"));
  ASSERT_TRUE(driver_.CancelJob(ctx_, "A", encodeCUPSRef("A-42", "Quarn-7")));
  // The same URI as the query that proved the job ours, never the text "A-42".
  ExpectIPPRequest("ipp://127.0.0.1:8631/jobs/42", "quarn-job-cancel-",
                   "{\n"
                   "OPERATION Cancel-Job\n"
                   "GROUP operation-attributes-tag\n"
                   "ATTR charset attributes-charset utf-8\n"
                   "ATTR language attributes-natural-language en\n"
                   "ATTR uri job-uri $uri\n"
                   "ATTR name requesting-user-name $user\n"
                   "STATUS successful-ok\n"
                   "STATUS successful-ok-ignored-or-substituted-attributes\n"
                   "}\n");
}

TEST_F(CUPSDriverTest, CancelFailsWhenTheSchedulerRefuses) {
  std::string ref = encodeCUPSRef("A-42", "Quarn-7");
  // This listing lets each query pass, while the even runs have answers of their own, so the
  // cancel fails after the job was proven.
  fakes_.Answer("ipptool", Listing("Quarn-7", "completed"));
  // Each cancel runs the query (odd runs) and then the cancel (even runs).
  fakes_.AnswerRun("ipptool", 2,
                   "    Cancel-Job                                                   [FAIL]\n"
                   "        status-code = client-error-not-possible (Job #42 is already completed - can't cancel.)\n"
                   "        EXPECTED: STATUS successful-ok (got client-error-not-possible)\n",
                   1);
  // With no status-code line to quote, the message falls back to the exit status.
  fakes_.AnswerRun("ipptool", 4, "", 1);
  EXPECT_EQ(driver_.CancelJob(ctx_, "A", ref).error().Message(),
            "cancel job A-42 failed: scheduler answered client-error-not-possible (Job #42 is already completed - "
            "can't cancel.)");
  EXPECT_EQ(driver_.CancelJob(ctx_, "A", ref).error().Message(), "cancel job A-42 failed: exit status 1");
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

TEST_F(CUPSDriverTest, ControlsRefuseUnprovenJobs) {
  fakes_.Answer("ipptool", Listing("Quarn-8", "pending"));
  auto done = driver_.CancelJob(ctx_, "A", encodeCUPSRef("A-42", "Quarn-7"));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().Message(),
            "cannot verify this Brenk job; use the OS print queue: print job ownership could not be verified");
  // The latest ipptool run is still the query, so no cancel followed it.
  EXPECT_EQ(fakes_.ArgsOf("ipptool"), (Args{"-tv", "-T", "3", "ipp://127.0.0.1:8631/jobs/42", LastArg("ipptool")}));
  EXPECT_NE(fakes_.FileOf("ipptool").find("OPERATION Get-Job-Attributes\n"), std::string::npos)
      << "only the query ran";

  // A reference without a document name cannot be matched to a job and is refused as invalid.
  done = driver_.HoldJob(ctx_, "A", encodeCUPSRef("A-42", ""));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().Message(), "invalid print job reference");
  EXPECT_FALSE(fakes_.Ran("lp"));
}

TEST_F(CUPSDriverTest, AnAddressThatIsNoQueueNameRunsNothing) {
  // This reference fits the address -x, so there the address check must stop the call, not a
  // mismatch with the reference.
  std::string ref = encodeCUPSRef("-x-1", "Quarn-7");
  // The list has an empty name, a leading dash that a tool could take for an option, and
  // characters not accepted in a queue name: space, slash, hash and a control character.
  for (std::string_view address : {"", "-x", "--help", "a b", "a/b", "a#b", "a\x1b"}) {
    Bytes data = PNGOf(1, 1);
    std::vector<Status> outcomes = {
        driver_.Print(ctx_, address, data, {}),
        driver_.PrintRaw(ctx_, address, data, {}),
        driver_.PrintPDF(ctx_, address, data, {}),
        driver_.CancelJob(ctx_, address, ref),
        driver_.HoldJob(ctx_, address, ref),
        driver_.ResumeJob(ctx_, address, ref),
    };
    for (const auto& outcome : outcomes) {
      ASSERT_FALSE(outcome) << address;
      EXPECT_EQ(outcome.error().Message(), "invalid printer address") << address;
    }
    EXPECT_EQ(driver_.PrintTracked(ctx_, address, data, {}).error().Message(), "invalid printer address");
    EXPECT_EQ(driver_.JobStatus(ctx_, address, ref).error().Message(), "invalid printer address");
    // Status differs from the other calls: it succeeds and carries the same text in Error.
    auto status = driver_.Status(ctx_, address);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->Online);
    EXPECT_EQ(status->Error, "invalid printer address");
  }
  // Checked after the whole loop, so it covers each address and each call above.
  for (const char* tool : {"lp", "lpstat", "ipptool"}) EXPECT_FALSE(fakes_.Ran(tool)) << tool;
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

TEST_F(CUPSDriverTest, AnEndedContextStopsTheCommand) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancelled before the call: the temporary file is still written, and the command step is the
  // first to notice.
  cancel();
  auto done = driver_.PrintRaw(ctx, "A", Bytes{1}, {});
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().Message().starts_with("lp -o raw failed: ")) << done.error().Message();
  EXPECT_NE(done.error().Message().find("context canceled"), std::string::npos) << done.error().Message();
  EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

}  // namespace
}  // namespace qb::print
