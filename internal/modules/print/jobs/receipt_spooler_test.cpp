/*
 * Drives the receipt spooler against a test database, a fake clock, a recording bus and a driver
 * that keeps its prints in memory. A test adds its printers, sets the driver's result, builds the
 * spooler with Make, then starts it and submits, or submits first. Worker threads do the printing,
 * so once the spooler runs the tests wait for a job event before they read rows or prints. Time
 * passes for the spooler when a test advances the clock, which makes retry times exact. Tests of
 * driver failures run without the ledger, so the engine's own back-off applies; those on pauses
 * and interrupted hand-overs attach it.
 */
#include "internal/modules/print/jobs/receipt_spooler.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;

// Records when, by the test's clock, each print was asked for.
class ClockedDriver : public testing::FakeBasicDriver {
 public:
  explicit ClockedDriver(clock::FakeClock& clock) : clock_(clock) {}
  ::qb::Status Print(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                     const PrintOpts& opts) override {
    {
      // AdvanceBeforePrint takes the same lock, so the time stored here cannot be overtaken by a
      // clock step from the test thread.
      std::lock_guard lock(mu);
      print_times.push_back(clock_.Now());
    }
    return FakeBasicDriver::Print(ctx, address, data, opts);
  }
  std::vector<clock::SystemTime> PrintTimes() {
    std::lock_guard lock(mu);
    return print_times;
  }
  // Moves the clock by `step` while fewer than `count` prints were asked
  // for; false once they were. Past that print the spooler stamps the
  // attempt's retry time from the clock, which must then stand still.
  bool AdvanceBeforePrint(std::size_t count, clock::Duration step) {
    // Checking the count and moving the clock under one lock leaves no gap for a print to be
    // recorded in between. Otherwise the clock could move after the print's time was taken, and
    // the retry time would no longer be that time plus the delay.
    std::lock_guard lock(mu);
    if (print_times.size() >= count) return false;
    clock_.Advance(step);
    return true;
  }

 private:
  clock::FakeClock& clock_;
  std::vector<clock::SystemTime> print_times;
};

using testing::Receipt;
using testing::SharedRenderer;

class ReceiptSpoolerTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    jobs_ = std::make_unique<ReceiptJobRepo>(*db_, clock_);
    printers_ = std::make_unique<PrinterRepo>(*db_, clock_);
  }
  // Stopping joins the workers before anything they use goes away. The spooler is destroyed before
  // the ledger because its engine keeps only a plain pointer to it.
  void TearDown() override {
    if (spooler_) spooler_->Stop();
    spooler_.reset();
    activity_.reset();
  }

  // Without a ledger the engine calls the driver's Print itself and retries its failures; with
  // one, each job passes CanProcess and is handed over through the ledger's Submit. The ledger has
  // to be attached before Start, so both happen here and tests call Start themselves.
  void Make(bool with_ledger) {
    spooler_ = std::make_unique<ReceiptSpooler>(*jobs_, *printers_, driver_, SharedRenderer(), bus_,
                                                log_.Logger(), SpoolerConfig{}, DefaultReceiptConfig(), clock_);
    if (with_ledger) {
      activity_ = std::make_unique<testing::LedgerUnderTest>(*db_, driver_, [] { return Attribution{}; }, clock_);
      spooler_->SetActivity(activity_.get());
    }
  }
  // A failed submission is reported and yields an empty list, so a caller that uses at(0) throws
  // there instead of going on without a job.
  std::vector<std::string> Submit(ReceiptSubmitRequest request) {
    auto ids = spooler_->Submit(ctx_, request);
    EXPECT_TRUE(ids) << ids.error().Message();
    return ids.value_or(std::vector<std::string>{});
  }
  ReceiptSubmitRequest Request(const std::string& key, const std::string& printer_id = "P1") {
    ReceiptSubmitRequest request;
    request.IdempotencyKey = key;
    request.PrinterID = printer_id;
    request.Payload = Receipt();
    return request;
  }
  // Reads the stored row, not the event, so a test can check that both tell the same story.
  ReceiptJob Job(const std::string& id) {
    auto job = jobs_->Get(ctx_, id);
    EXPECT_TRUE(job) << job.error().Message();
    return job.value_or(ReceiptJob{});
  }

  std::shared_ptr<ClockedDriver> driver_ = std::make_shared<ClockedDriver>(clock_);
  events::testing::RecordingBus bus_;
  testsupport::CapturedLog log_;
  std::unique_ptr<ReceiptJobRepo> jobs_;
  std::unique_ptr<PrinterRepo> printers_;
  std::unique_ptr<testing::LedgerUnderTest> activity_;
  std::unique_ptr<ReceiptSpooler> spooler_;
};

TEST_F(ReceiptSpoolerTest, EachCopyIsOneJobPrintedOnceAndARepeatMakesNone) {
  AddPrinter("P1", "Front");
  Make(false);
  // Submitted before Start, so the jobs wait while the test looks at their rows and events. Start
  // then lists the same rows again; the engine's set of queued IDs and its check of the row's
  // status keep them from printing twice.
  auto request = Request("K");
  request.Copies = 3;
  const auto ids = Submit(request);
  ASSERT_EQ(ids.size(), 3u);
  // The first copy keeps the request's key and later ones add their number, which lets each copy
  // be recognised by itself when the request is repeated.
  EXPECT_EQ(Column("SELECT idempotency_key FROM receipt_jobs ORDER BY idempotency_key"),
            (std::vector<std::string>{"K", "K:copy:2", "K:copy:3"}));
  auto submitted = bus_.Of<ReceiptJobEvent>("receipt.job.submitted");
  ASSERT_EQ(submitted.size(), 3u);
  EXPECT_EQ(submitted[1].JobID, ids[1]);
  EXPECT_EQ(submitted[1].Status, "queued");
  EXPECT_EQ(submitted[1].OrderNumber, "A1");
  EXPECT_EQ(submitted[1].Source, "cloud");
  // Nothing has printed yet, so the existing job rows stop the repeat. The repeat at the end of
  // the test is stopped earlier, by the recorded printed keys.
  EXPECT_TRUE(Submit(request).empty());
  EXPECT_TRUE(log_.Has("duplicate receipt idempotency key, skipping"));

  ASSERT_TRUE(spooler_->Start(ctx_));
  bus_.WaitFor<ReceiptJobEvent>("receipt.job.printed", 3);
  const auto prints = driver_->Prints();
  ASSERT_EQ(prints.size(), 3u);
  EXPECT_EQ(prints[0].address, "Front_Queue");
  // Each job asks the driver for a single copy; passing on the request's 3 would put nine receipts
  // on paper.
  EXPECT_EQ(prints[0].opts.Copies, 1);
  EXPECT_DOUBLE_EQ(prints[0].opts.LabelWidth, 72);
  EXPECT_EQ(prints[0].opts.DPI, 300);
  spooler_->Stop();

  // Printed: the key stays printed, the image is gone, the document stays.
  EXPECT_EQ(Column("SELECT COUNT(*) FROM receipt_printed_keys"), std::vector<std::string>{"3"});
  EXPECT_EQ(Column("SELECT COUNT(*) FROM receipt_jobs WHERE rendered_image IS NOT NULL"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Job(ids[0]).Payload.Total, "2.50");
  EXPECT_EQ((*spooler_->LastPrintedJob(ctx_))->Status, "printed");
  EXPECT_TRUE(*spooler_->ReceiptOriginal(ctx_, "S1", "SALE1"));
  EXPECT_TRUE(Submit(request).empty());
  EXPECT_TRUE(log_.Has("receipt idempotency key already printed, skipping"));
}

TEST_F(ReceiptSpoolerTest, NoReceiptPrinterFailsTheJobAtOnce) {
  Make(false);
  ASSERT_TRUE(spooler_->Start(ctx_));
  // An empty printer ID leaves the choice to the spooler, and no printer was added. Failing to
  // find a target is permanent, so the first attempt is also the last.
  const auto ids = Submit(Request("K", ""));
  ASSERT_EQ(ids.size(), 1u);
  auto failed = bus_.WaitFor<ReceiptJobEvent>("receipt.job.failed", 1);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].Error, "resolve receipt printer: no receipt printer is set up on this till");
  EXPECT_EQ(failed[0].Status, "failed");
  EXPECT_EQ(failed[0].Attempts, 1);
  const auto job = Job(ids[0]);
  EXPECT_EQ(job.Status, "failed");
  EXPECT_EQ(job.LastError, std::optional<std::string>(failed[0].Error));
  EXPECT_TRUE(driver_->Prints().empty());
}

TEST_F(ReceiptSpoolerTest, PassingDriverFailuresBackOffUntilTheLastAttempt) {
  AddPrinter("P1", "Front");
  // Set before any worker exists, so no lock is needed here.
  driver_->print_result = Fail(Error("lp failed: exit status 1, output: busy"));
  Make(false);
  ASSERT_TRUE(spooler_->Start(ctx_));
  const auto id = Submit(Request("K")).at(0);

  // The wait doubles from 2 s and is capped: the sixth would be 64 s and becomes 60. These are the
  // 19 waits between 20 attempts.
  const std::vector<int> delays{2, 4, 8, 16, 32, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60};
  for (std::size_t attempt = 1; attempt <= delays.size(); ++attempt) {
    // Each tick offers the job again once it is due and its worker is done.
    while (driver_->AdvanceBeforePrint(attempt, 5s)) std::this_thread::sleep_for(5ms);
    // The retry time is written before this event goes out, so the row can be read as soon as the
    // event is seen.
    ASSERT_EQ(bus_.WaitFor<ReceiptJobEvent>("receipt.job.retrying", attempt).size(), attempt);
    const auto event = bus_.Of<ReceiptJobEvent>("receipt.job.retrying").back();
    ASSERT_EQ(event.Attempts, static_cast<int>(attempt));
    EXPECT_EQ(event.Error, "lp failed: exit status 1, output: busy");
    const auto printed_at = driver_->PrintTimes().back();
    EXPECT_EQ(Column("SELECT next_retry_at FROM receipt_jobs WHERE id = '" + id + "'"),
              std::vector<std::string>{Text(printed_at + std::chrono::seconds(delays[attempt - 1]))})
        << "attempt " << attempt;
    // Not offered again a tick before its time; only the clock moves.
    if (const auto early = std::chrono::seconds(delays[attempt - 1]) - 5s; early > 0s) {
      // Stops 5 s short of the due time: a wait of 8 s moves the clock 3 s, one of 60 s moves it
      // 55. Waits of 2 and 4 s are shorter than the margin and skip this check.
      clock_.Advance(early);
      EXPECT_EQ(driver_->Prints().size(), attempt) << "attempt " << attempt;
    }
  }
  while (bus_.WaitFor<ReceiptJobEvent>("receipt.job.failed", 1, 20ms).empty()) clock_.Advance(5s);
  // The 20th failure brings the attempts up to the job's limit, so fail marks the job failed
  // instead of planning another retry.
  EXPECT_EQ(bus_.Of<ReceiptJobEvent>("receipt.job.failed")[0].Attempts, 20);
  EXPECT_EQ(Job(id).Status, "failed");
  EXPECT_EQ(driver_->Prints().size(), 20u);
}

TEST_F(ReceiptSpoolerTest, APrinterBackOnlineRequeuesItsRetryingJobsAtOnce) {
  AddPrinter("P1", "Front");
  AddPrinter("P2", "Back");
  driver_->print_result = Fail(Error("lp failed: exit status 1, output: busy"));
  Make(false);
  ASSERT_TRUE(spooler_->Start(ctx_));
  const auto id = Submit(Request("K")).at(0);
  ASSERT_EQ(bus_.WaitFor<ReceiptJobEvent>("receipt.job.retrying", 1).size(), 1u);
  {
    // The workers are running by now, so the result is changed under the driver's lock.
    std::lock_guard lock(driver_->mu);
    driver_->print_result = std::string();
  }

  // Neither the printer going offline nor another printer coming back
  // touches the job; the clock never moves, so no retry tick offers it.
  auto report = [&](const std::string& printer_id, bool online) {
    ASSERT_TRUE(bus_.Publish(ctx_, {"printer.status.changed",
                                    PrinterStatusEvent{.PrinterID = printer_id, .Status = {.Online = online}}}));
  };
  report("P1", false);
  report("P2", true);
  EXPECT_FALSE(log_.Has("re-queuing retrying receipt job, printer back online"));
  EXPECT_EQ(driver_->Prints().size(), 1u);

  // Until the worker of the failed attempt lets go of the job, an offer is
  // ignored: report until the job prints.
  bool printed = false;
  // Up to 100 rounds of 100 ms, about ten seconds in all. The log line is written before the queue
  // turns down a job still in hand, so several may appear and the test asks only for at least one.
  for (int i = 0; i < 100 && !printed; ++i) {
    report("P1", true);
    printed = !bus_.WaitFor<ReceiptJobEvent>("receipt.job.printed", 1, 100ms).empty();
  }
  ASSERT_TRUE(printed);
  const auto requeued = log_.WithMessage("re-queuing retrying receipt job, printer back online");
  ASSERT_FALSE(requeued.empty());
  EXPECT_NE(requeued[0].find(R"("job_id":")" + id + R"(")"), std::string::npos) << requeued[0];
  EXPECT_NE(requeued[0].find(R"("printer_id":"P1")"), std::string::npos) << requeued[0];
  EXPECT_EQ(driver_->Prints().size(), 2u);
  EXPECT_EQ(Job(id).Status, "printed");
}

TEST_F(ReceiptSpoolerTest, PermanentDriverFailureFailsAtOnce) {
  AddPrinter("P1", "Front");
  // This text counts as permanent, capitals included, so no retry is planned although attempts
  // remain.
  driver_->print_result = Fail(Error("lp failed: exit status 1, output: lp: Printer NOT FOUND"));
  Make(false);
  ASSERT_TRUE(spooler_->Start(ctx_));
  const auto id = Submit(Request("K")).at(0);
  auto failed = bus_.WaitFor<ReceiptJobEvent>("receipt.job.failed", 1);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].Attempts, 1);
  EXPECT_TRUE(bus_.Of<ReceiptJobEvent>("receipt.job.retrying").empty());
  EXPECT_EQ(Job(id).Status, "failed");
}

TEST_F(ReceiptSpoolerTest, PausedPrinterHoldsTheJob) {
  AddPrinter("P1", "Front");
  Make(true);
  // Paused before Start, so the first worker to take the job already meets the closed gate.
  ASSERT_TRUE(activity_->Pause(ctx_, "P1", true));
  ASSERT_TRUE(spooler_->Start(ctx_));
  const auto id = Submit(Request("K")).at(0);
  auto held = bus_.WaitFor<ReceiptJobEvent>("receipt.job.retrying", 1);
  ASSERT_EQ(held.size(), 1u);
  // A held job is announced on the retrying topic; its status tells it apart from a failed
  // attempt.
  EXPECT_EQ(held[0].Status, "held");
  EXPECT_EQ(held[0].Error, "Printer queue paused");
  EXPECT_EQ(held[0].JobID, id);
  EXPECT_EQ(Job(id).Status, "held");
  EXPECT_EQ(spooler_->JobState(ctx_, id), "held");
  EXPECT_EQ(spooler_->JobState(ctx_, "nowhere"), "");
  EXPECT_TRUE(driver_->Prints().empty());
}

TEST_F(ReceiptSpoolerTest, StartResumesJobsNotHandedOverAndSettlesThoseCaughtInTheHandOver) {
  AddPrinter("P1", "Front");
  ReceiptJob rendering, printing, handing_over;
  for (auto [job, key] : std::initializer_list<std::pair<ReceiptJob*, const char*>>{
           {&rendering, "R"}, {&printing, "P"}, {&handing_over, "H"}}) {
    job->IdempotencyKey = key;
    job->PrinterID = "P1";
    job->Payload = Receipt();
    job->MaxRetries = 20;
    // The list holds pointers so that the ID given on saving lands in the three variables used
    // below.
    ASSERT_TRUE(jobs_->Save(ctx_, *job));
  }
  Exec("UPDATE receipt_jobs SET status = 'rendering' WHERE id = ?", rendering.ID);
  Exec("UPDATE receipt_jobs SET status = 'printing' WHERE id IN (?, ?)", printing.ID, handing_over.ID);
  // "submitting" in the ledger marks the point after which the printer may have the job. The other
  // two stopped before it and can be queued again.
  Exec("UPDATE print_activity SET status = 'submitting' WHERE job_id = ?", handing_over.ID);

  Make(true);
  ASSERT_TRUE(spooler_->Start(ctx_));
  auto printed = bus_.WaitFor<ReceiptJobEvent>("receipt.job.printed", 2);
  spooler_->Stop();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(log_.WithMessage("resuming receipt jobs from database").size(), 1u);
  // A row still "printing" in the ledger never reached the scheduler.
  EXPECT_EQ(driver_->Prints().size(), 2u);
  EXPECT_EQ(Job(rendering.ID).Status, "printed");
  EXPECT_EQ(Job(printing.ID).Status, "printed");
  // Its paper may be out already: staff decide, and the spooler's row says so too.
  EXPECT_EQ(Job(handing_over.ID).Status, "unconfirmed");
  EXPECT_EQ(Ledger(handing_over.ID).status, "unconfirmed");
  EXPECT_EQ(Ledger(handing_over.ID).reason, "Interrupted printing; review before reprinting");
}

}  // namespace
}  // namespace qb::print
