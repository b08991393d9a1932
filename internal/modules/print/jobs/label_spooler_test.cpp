/*
 * Drives a real spooler over a test database, with a fake driver, a recording bus and a settable
 * clock in place of hardware and real time. Each test submits or saves a job, lets the workers
 * run, and then checks the published events, the stored row and the calls the driver received.
 * Workers run on their own threads, so tests wait for an event or poll the database before they
 * assert. Time moves only when a test advances the clock, so retries come from a delivered printer
 * status or a forced tick.
 */
#include "internal/modules/print/jobs/label_spooler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;

using testing::SharedRenderer;

// Holds what a spooler needs for longer than the spooler lives. A test may prepare the driver
// first, then calls Make, and calls Start itself, so it can also put jobs in the database before
// any worker exists.
class SpoolerTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    AddPrinter("p1", "Labels", "label");
    // The printer has the same size and resolution that Request puts in its LabelSpec, so the two
    // agree in every test that uses Request.
    Exec("UPDATE printers SET label_width_mm = 57, label_height_mm = 32, dpi = 203 WHERE id = 'p1'");
    jobs_ = std::make_unique<JobRepo>(*db_, clock_);
    printers_ = std::make_unique<PrinterRepo>(*db_, clock_);
  }
  // A failed ASSERT leaves the test body early with workers still running, so they are stopped
  // here. Tests that have already called Stop get a second call, which therefore has to be
  // harmless.
  void TearDown() override {
    if (spooler_) spooler_->Stop();
  }

  Spooler& Make(SpoolerConfig cfg = {}) {
    spooler_ = std::make_unique<Spooler>(*jobs_, *printers_, driver_, SharedRenderer(), bus_, log_.Logger(), cfg,
                                         clock_);
    return *spooler_;
  }
  SubmitRequest Request(const std::string& key, int copies = 1) {
    SubmitRequest req;
    req.IdempotencyKey = key;
    req.PrinterID = "p1";
    req.Payload.ProductName = "Sourdough";
    req.Payload.Price = "4.20";
    req.LabelSpec = {.WidthMM = 57, .HeightMM = 32, .DPI = 203};
    req.Copies = copies;
    req.BatchID = "b1";
    return req;
  }
  // For requests that must create a job: a duplicate gives an empty list and fails the size check.
  // The streamed message is evaluated only when the check fails, so error() is not touched on
  // success.
  std::string SubmitOne(const SubmitRequest& req) {
    auto ids = spooler_->Submit(ctx_, req);
    EXPECT_TRUE(ids) << ids.error().Message();
    EXPECT_EQ(ids ? ids->size() : 0, 1u);
    return ids && !ids->empty() ? ids->front() : "";
  }
  PrintJob Read(const std::string& id) {
    auto job = jobs_->Get(ctx_, id);
    EXPECT_TRUE(job) << job.error().Message();
    return job ? *job : PrintJob{};
  }
  // Polls for what workers write without announcing; false after 10 s.
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // "topic status attempts error" of each event of the job, in order.
  std::vector<std::string> History(const std::string& job_id) const {
    std::vector<std::string> out;
    for (const auto& event : bus_.All()) {
      const auto* e = event.As<PrintJobEvent>();
      // Other payload types, and events of other jobs in the same test, are left out, so a history
      // can be compared whole.
      if (e == nullptr || e->JobID != job_id) continue;
      std::string line = fmt::format("{} {} {}", event.Type, e->Status, e->Attempts);
      if (!e->Error.empty()) line += " " + e->Error;
      out.push_back(line);
    }
    return out;
  }
  // Waits until the job has `count` events of that topic; false on timeout.
  bool WaitFor(const std::string& job_id, const std::string& topic, std::size_t count = 1,
               std::chrono::milliseconds timeout = 10s) {
    // Counts over the recorded events rather than waiting for the next one, so an event published
    // before this call still counts. With `count` 3 the wait ends at the job's third event of that
    // topic.
    return bus_.WaitUntil(
        [&](const events::testing::RecordingBus::Events& events) {
          return static_cast<std::size_t>(std::ranges::count_if(events, [&](const events::Event& event) {
                   const auto* e = event.As<PrintJobEvent>();
                   return e != nullptr && e->JobID == job_id && event.Type == topic;
                 })) >= count;
        },
        timeout);
  }
  // Reports the printer online until a worker takes the job up again for
  // the `attempt`th time: while a worker still holds the job, the offer is
  // ignored.
  bool Redeliver(const std::string& job_id, std::size_t attempt) {
    // Each round delivers the status once and gives a worker 200 ms to announce printing.
    // `attempt` is the total number of printing events, earlier ones included, so a second try is
    // awaited with 2.
    for (int i = 0; i < 200; ++i) {
      bus_.Deliver("printer.status.changed", PrinterStatusEvent{.PrinterID = "p1", .Status = {.Online = true}});
      if (WaitFor(job_id, "print.job.printing", attempt, 200ms)) return true;
    }
    return false;
  }

  std::unique_ptr<JobRepo> jobs_;
  std::unique_ptr<PrinterRepo> printers_;
  // Exists before Make runs, so a test can set print_result before the spooler gets the driver.
  std::shared_ptr<testing::FakeBasicDriver> driver_ = std::make_shared<testing::FakeBasicDriver>();
  events::testing::RecordingBus bus_;
  testsupport::CapturedLog log_;
  // Declared last and so destroyed first, while the repositories, bus and log it uses are still
  // alive.
  std::unique_ptr<Spooler> spooler_;
};

TEST_F(SpoolerTest, OneJobCarriesEveryCopyAndEachKeyPrintsOnce) {
  auto& spooler = Make();
  // Not started yet: the jobs wait in the database.
  const auto id = SubmitOne(Request("k1", 3));
  // The first job has not printed yet, so this is caught by the existing job with that key. The
  // same key is refused again below, after printing, through the printed-key record and with a
  // different log message.
  auto duplicate = spooler.Submit(ctx_, Request("k1", 3));
  ASSERT_TRUE(duplicate);
  EXPECT_TRUE(duplicate->empty());
  EXPECT_TRUE(log_.Has("duplicate idempotency key, skipping"));
  // Asks for 0 copies, which is stored and printed as 1.
  const auto single = SubmitOne(Request("k2", 0));

  ASSERT_TRUE(spooler.Start(ctx_));
  ASSERT_TRUE(WaitFor(id, "print.job.printed"));
  ASSERT_TRUE(WaitFor(single, "print.job.printed"));
  // Attempts stays 0 through a successful print, because it counts failures and not tries.
  EXPECT_EQ(History(id), (std::vector<std::string>{"print.job.submitted pending 0", "print.job.rendering rendering 0",
                                                     "print.job.printing printing 0", "print.job.printed printed 0"}));
  EXPECT_TRUE(log_.Has("resuming jobs from database"));

  const auto prints = driver_->Prints();
  ASSERT_EQ(prints.size(), 2u);
  // Workers may finish the two jobs in either order, so the calls are looked up by copy count, 3
  // and 1, and not by position.
  std::map<int, testing::FakeBasicDriver::PrintCall> by_copies;
  for (const auto& call : prints) by_copies[call.opts.Copies] = call;
  ASSERT_TRUE(by_copies.contains(3) && by_copies.contains(1));
  EXPECT_EQ(by_copies[3].address, "Labels_Queue");
  EXPECT_EQ(by_copies[3].opts.LabelWidth, 57);
  EXPECT_EQ(by_copies[3].opts.LabelHeight, 32);
  EXPECT_EQ(by_copies[3].opts.DPI, 203);
  EXPECT_EQ(Read(single).Copies, 1);

  const auto job = Read(id);
  EXPECT_EQ(job.Status, "printed");
  EXPECT_FALSE(job.RenderedImage.empty());
  // The key is recorded just after the announcement.
  ASSERT_TRUE(Eventually([&] { return jobs_->HasPrintedKey(ctx_, "k1").value_or(false); }));

  auto again = spooler.Submit(ctx_, Request("k1"));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  EXPECT_TRUE(log_.Has("idempotency key already printed, skipping"));
}

TEST_F(SpoolerTest, VoidingPublishesTheJobAndCountsValidLabels) {
  auto& spooler = Make();
  ASSERT_TRUE(spooler.Start(ctx_));
  const auto whole = SubmitOne(Request("k1", 4));
  const auto partial = SubmitOne(Request("k2", 5));
  ASSERT_TRUE(WaitFor(whole, "print.job.printed"));
  ASSERT_TRUE(WaitFor(partial, "print.job.printed"));

  ASSERT_TRUE(spooler.VoidJob(ctx_, whole, "wrong price"));
  ASSERT_TRUE(spooler.PartialVoidJob(ctx_, partial, 2, "torn"));
  EXPECT_EQ(History(whole).back(), "print.job.voided voided 0");
  EXPECT_EQ(History(partial).back(), "print.job.voided voided 0");
  EXPECT_EQ(Read(partial).Status, "printed");
  // The batch had 4 + 5 labels. Voiding the first job takes away 4 and the partial void 2, which
  // leaves 3.
  EXPECT_EQ(jobs_->ValidLabelCount(ctx_, "b1"), 3);

  auto refused = spooler.VoidJob(ctx_, whole, "again");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), fmt::format("job \"{}\" not found or not in printed state", whole));
  // Submitted, rendering, printing, printed and one voided make five, so the refused second void
  // published nothing.
  EXPECT_EQ(History(whole).size(), 5u);
}

TEST_F(SpoolerTest, AJobOfADeletedPrinterFailsAtOnce) {
  auto& spooler = Make();
  const auto id = SubmitOne(Request("k1"));
  // With foreign keys enforced, the waiting job's reference could block the delete or take the job
  // with it. Enforcement is off just long enough to leave a job whose printer is gone.
  Exec("PRAGMA foreign_keys = OFF");
  Exec("DELETE FROM printers WHERE id = 'p1'");
  Exec("PRAGMA foreign_keys = ON");

  ASSERT_TRUE(spooler.Start(ctx_));
  ASSERT_TRUE(WaitFor(id, "print.job.failed"));
  const std::string error = "printer lookup: printer \"p1\" not found";
  EXPECT_EQ(History(id).back(), "print.job.failed failed 1 " + error);
  const auto job = Read(id);
  EXPECT_EQ(job.Status, "failed");
  EXPECT_EQ(job.LastError, error);
  EXPECT_EQ(job.Attempts, 1);
  EXPECT_TRUE(driver_->Prints().empty());
}

TEST_F(SpoolerTest, DriverFailuresRetryWithBackoffUntilExhausted) {
  driver_->print_result = Fail(Error("printer offline"));
  // Seven tries allow six waits between them, enough to see the delay double from 2 s to 32 s and
  // then stop at 60 s instead of 64 s.
  auto& spooler = Make({.MaxRetries = 7});
  ASSERT_TRUE(spooler.Start(ctx_));
  const auto id = SubmitOne(Request("k1"));

  const std::vector<std::chrono::seconds> backoff = {2s, 4s, 8s, 16s, 32s, 60s};
  for (std::size_t n = 1; n <= backoff.size(); ++n) {
    // The first try follows from Submit. Later ones need the printer reported online, since the
    // clock stands still and no retry falls due.
    if (n > 1) {
      ASSERT_TRUE(Redeliver(id, n)) << n;
    }
    ASSERT_TRUE(WaitFor(id, "print.job.retrying", n)) << n;
    const auto job = Read(id);
    EXPECT_EQ(job.Status, "retrying");
    EXPECT_EQ(job.Attempts, static_cast<int>(n));
    EXPECT_EQ(job.LastError, "printer offline");
    // Exact equality works because the clock has not moved since the worker computed the time.
    EXPECT_EQ(job.NextRetryAt, clock_.Now() + backoff[n - 1]) << n;
  }
  // The seventh failure reaches MaxRetries, so the job ends as failed instead of getting another
  // retry time.
  ASSERT_TRUE(Redeliver(id, 7));
  ASSERT_TRUE(WaitFor(id, "print.job.failed"));
  EXPECT_EQ(History(id).back(), "print.job.failed failed 7 printer offline");
  EXPECT_EQ(Read(id).Attempts, 7);
  EXPECT_EQ(driver_->Prints().size(), 7u);
  // The image was drawn once; later attempts go straight to printing.
  const auto events = History(id);
  EXPECT_EQ(std::ranges::count(events, std::string("print.job.rendering rendering 0")), 1);
  spooler.Stop();  // the log record follows the announcement
  EXPECT_TRUE(log_.Has("print job failed permanently"));
}

TEST_F(SpoolerTest, PermanentDriverFailuresAreNotRetried) {
  // The wording of the driver's error decides: this one ends the job after one attempt, while
  // "printer offline" in the test above is retried.
  driver_->print_result = Fail(Error("lp: Permission Denied"));
  auto& spooler = Make();
  ASSERT_TRUE(spooler.Start(ctx_));
  const auto id = SubmitOne(Request("k1"));
  ASSERT_TRUE(WaitFor(id, "print.job.failed"));
  spooler.Stop();
  EXPECT_EQ(History(id).back(), "print.job.failed failed 1 lp: Permission Denied");
  EXPECT_FALSE(Read(id).NextRetryAt);
  EXPECT_EQ(jobs_->HasPrintedKey(ctx_, "k1"), false);
}

TEST_F(SpoolerTest, TheRetryTickPicksUpJobsThatWaitInTheDatabase) {
  auto& spooler = Make();
  ASSERT_TRUE(spooler.Start(ctx_));
  // Saved by another writer, or left out of a full queue: only the tick finds it.
  PrintJob job;
  job.IdempotencyKey = "k1";
  job.PrinterID = "p1";
  job.LabelSpec = {.WidthMM = 40, .HeightMM = 20, .DPI = 203};
  // Writes straight to the repository after Start has resumed its jobs, so no worker has been told
  // about this one.
  ASSERT_TRUE(jobs_->Save(ctx_, job));
  // Advancing before the loop waits on the clock would be lost, as its timer would then count from
  // the later time.
  ASSERT_TRUE(clock_.BlockUntil(ctx_, 1));  // the tick is armed
  clock_.Advance(5s);
  ASSERT_TRUE(WaitFor(job.ID, "print.job.printed"));
  EXPECT_EQ(driver_->Prints().size(), 1u);
}

TEST_F(SpoolerTest, TheLedgerGatesAndSubmitsEveryJob) {
  const auto capture = [] {
    Attribution attribution;
    attribution.StoreID = "S1";
    attribution.DeviceID = "D1";
    return attribution;
  };
  // A local of the test body, so it is gone before TearDown runs. That is why the spooler is
  // stopped at the end of the test.
  testing::LedgerUnderTest ledger(*db_, driver_, capture, clock_);
  auto& spooler = Make();
  spooler.SetActivity(&ledger);
  ASSERT_TRUE(ledger.Pause(ctx_, "p1", true));
  ASSERT_TRUE(spooler.Start(ctx_));
  const auto id = SubmitOne(Request("k1", 2));
  // The request carried no attribution. Submit stored what the capture function returned.
  EXPECT_EQ(Read(id).Payload.Attribution.StoreID, "S1");

  // A paused queue holds the job; the spooler announces nothing more.
  ASSERT_TRUE(Eventually([&] { return Read(id).Status == "held"; }));
  EXPECT_EQ(History(id), std::vector<std::string>{"print.job.submitted pending 0"});

  ASSERT_TRUE(ledger.Pause(ctx_, "p1", false));
  ASSERT_TRUE(ledger.Release(ctx_, id));
  // Waits for the first printing event: the held job never got as far as rendering.
  ASSERT_TRUE(Redeliver(id, 1));
  ASSERT_TRUE(WaitFor(id, "print.job.printed"));
  EXPECT_EQ(History(id), (std::vector<std::string>{"print.job.submitted pending 0", "print.job.rendering rendering 0",
                                                    "print.job.printing printing 0", "print.job.printed printed 0"}));
  const auto prints = driver_->Prints();
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].opts.Copies, 2);
  EXPECT_EQ(Ledger(id).status, "submitted");
  spooler.Stop();  // before the ledger goes
}

}  // namespace
}  // namespace qb::print
