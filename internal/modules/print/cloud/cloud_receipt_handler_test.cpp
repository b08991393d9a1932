/*
 * Drives the handler through an in-memory bus, with a database, a spooler and a fake printer
 * driver behind it and recording doubles for its reporter, acknowledger, resolver and test
 * printer. Tests publish jobs and cancellations, let the bus's single worker handle them in order,
 * and compare the reports, acknowledgements, receipt_jobs rows and prints that result. Receipts
 * reach the driver only in tests that start the spooler; elsewhere a written receipt job stays
 * where it is. Test pages wait in a queue until the test runs them, so a test must drain the bus
 * before it looks at that queue.
 */
#include "internal/modules/print/cloud/cloud_receipt_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;

struct Report {
  std::string job_id, status, error;
  int attempts = 0;

  // Compares all four fields, so an expected report written as {"J1", "printed"} also demands an
  // empty error and zero attempts.
  friend bool operator==(const Report&, const Report&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Report& r) {
    return out << "{" << r.job_id << " " << r.status << " \"" << r.error << "\" " << r.attempts << "}";
  }
};

class RecordingReporter : public JobStatusReporter {
 public:
  Status SendJobStatus(const Context&, std::string_view job_id, std::string_view status,
                       std::string_view error_text, int attempts) override {
    // Reports arrive on the bus worker, on spooler threads or on the test's own thread, so the
    // list is shared under the mutex.
    std::lock_guard lock(mu_);
    reports_.push_back({std::string(job_id), std::string(status), std::string(error_text), attempts});
    changed_.notify_all();
    return Ok();
  }
  // The reports once there are at least `count`.
  std::vector<Report> WaitFor(std::size_t count) {
    std::unique_lock lock(mu_);
    // A timeout records a failure but does not end the test, and the list returned may then be
    // shorter than `count`. It may also be longer, so comparing the whole list catches surplus
    // reports that came in by then.
    EXPECT_TRUE(changed_.wait_for(lock, 10s, [&] { return reports_.size() >= count; }))
        << "waiting for " << count << " reports";
    return reports_;
  }
  std::vector<Report> Reports() {
    std::lock_guard lock(mu_);
    return reports_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

class RecordingAcks : public JobAcknowledger {
 public:
  Status SendJobAck(const Context&, std::string_view job_id) override {
    std::lock_guard lock(mu_);
    acked_.emplace_back(job_id);
    return Ok();
  }
  std::vector<std::string> Acked() {
    std::lock_guard lock(mu_);
    return acked_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> acked_;
};

// Station printers by (station, role); `during_lookup` runs inside the next
// lookup only, while the handler is between accepting a job and submitting it.
class StationPrinters : public StationPrinterResolver {
 public:
  std::string FindPrinterForStation(std::string_view station_id, std::string_view role) override {
    // The hook is taken out before it is called. A hook that delivers the same job again may cause
    // another lookup, which would otherwise run the hook again without end.
    if (auto hook = std::exchange(during_lookup, nullptr)) hook();
    auto found = printers.find({std::string(station_id), std::string(role)});
    return found == printers.end() ? "" : found->second;
  }

  std::map<std::pair<std::string, std::string>, std::string> printers;
  std::function<void()> during_lookup;
};

class RecordingTestPrinter : public TestPrinter {
 public:
  // Needs no mutex, because test pages run inside RunTasks on the test's own thread.
  Status TestPrint(const Context&, std::string_view printer_id) override {
    printed.emplace_back(printer_id);
    return result;
  }
  std::vector<std::string> printed;
  Status result = Ok();
};

// Prints until its context ends.
class EndlessTestPrinter : public TestPrinter {
 public:
  Status TestPrint(const Context& ctx, std::string_view) override {
    // A promise can be fulfilled only once, so one instance serves a single test page.
    started.set_value();
    ctx.Wait();
    // Set only after the wait has returned, so a true value proves that the context ended and that
    // the task ran on afterwards.
    ended = true;
    return Fail(Error("cut short"));
  }
  std::promise<void> started;
  std::atomic<bool> ended = false;
};

// Keeps the tasks it is handed until the test runs them.
class QueuedTasks final : public clock::TaskRunner {
 public:
  Status Submit(clock::Task task) override {
    tasks.push_back(std::move(task));
    return Ok();
  }
  std::size_t size() const { return tasks.size(); }
  bool empty() const { return tasks.empty(); }
  void Run() {
    // The list is moved out before the loop, so a task submitted by a running task waits for the
    // next Run instead of disturbing the iteration. Afterwards the queue is empty.
    for (auto& task : std::exchange(tasks, {})) task();
  }

  std::vector<clock::Task> tasks;
};

class CloudReceiptHandlerTest : public testing::DatabaseTest {
 protected:
  // The repositories come first because the spooler is built on them, and the handler comes last
  // because it refers to both. P1 is the printer that jobs fall back to when they name none
  // attached here.
  void SetUp() override {
    DatabaseTest::SetUp();
    AddPrinter("P1", "Front");
    jobs_ = std::make_unique<ReceiptJobRepo>(*db_, clock_);
    printers_ = std::make_unique<PrinterRepo>(*db_, clock_);
    spooler_ = std::make_unique<ReceiptSpooler>(*jobs_, *printers_, driver_, testing::SharedRenderer(), *bus_,
                                                log_.Logger(), SpoolerConfig{}, DefaultReceiptConfig(), clock_);
    // Drain's marker event ends here; counting instead of setting a flag lets a test drain more
    // than once.
    bus_->Subscribe("test.drain", [this](const Context&, const events::Event&) -> Status {
      std::lock_guard lock(drainMu_);
      ++drained_;
      drainedCv_.notify_all();
      return Ok();
    });
    ASSERT_TRUE(bus_->Start());
    Make(&test_printer_);
  }
  // Leftover test pages run first, because each task holds a pointer to the handler. The handler
  // then goes before the spooler and the bus, which it refers to and unsubscribes from.
  void TearDown() override {
    RunTasks();
    handler_.reset();
    spooler_->Stop();
    bus_->Stop();
  }

  // Replaces the handler by one with empty memory: watches, tombstones and test page outcomes of
  // the previous one are gone, while receipt jobs in the database remain.
  void Make(TestPrinter* test_printer) {
    handler_.reset();
    handler_ = std::make_unique<CloudReceiptHandler>(
        *spooler_, *printers_, &stations_, &reporter_, &acks_, *bus_, log_.Logger(), clock_, test_printer, &tasks_);
    handler_->Start();
  }
  void StartSpooler() { ASSERT_TRUE(spooler_->Start(ctx_)); }
  void RunTasks() { tasks_.Run(); }

  void Deliver(const CloudJob& job) { ASSERT_TRUE(bus_->Publish(ctx_, {"connect.job.received", job})); }
  void Cancel(const std::string& job_id) { ASSERT_TRUE(bus_->Publish(ctx_, {"connect.job.cancel", job_id})); }
  // Returns once every event published before has been handled: the bus
  // runs one worker.
  void Drain() {
    std::unique_lock lock(drainMu_);
    // The target is fixed before the marker is published, so a marker handled before the wait
    // begins still counts. The lock is released meanwhile because the marker's subscriber takes it
    // as well.
    const int target = drained_ + 1;
    lock.unlock();
    ASSERT_TRUE(bus_->Publish(ctx_, {"test.drain", {}}));
    lock.lock();
    ASSERT_TRUE(drainedCv_.wait_for(lock, 10s, [&] { return drained_ >= target; }));
  }

  static CloudJob Job(const std::string& id, const std::string& kind = "customer_receipt") {
    ReceiptPayload doc = testing::Receipt();
    doc.OrderDate = "2026-05-01 10:30";
    return CloudJob{.ID = id, .Kind = kind, .Payload = ToJSON(doc)};
  }
  std::vector<std::string> Addresses() {
    std::vector<std::string> addresses;
    for (const auto& print : driver_->Prints()) addresses.push_back(print.address);
    return addresses;
  }
  std::string ReceiptJobCount() { return Column("SELECT COUNT(*) FROM receipt_jobs").at(0); }

  // A single worker is what makes the order of deliveries predictable and Drain meaningful; with a
  // second one, a marker could overtake a job still being handled.
  std::shared_ptr<events::InMemoryBus> bus_ = events::NewInMemoryBus(1, 100, logging::Discard());
  std::shared_ptr<testing::FakeBasicDriver> driver_ = std::make_shared<testing::FakeBasicDriver>();
  testsupport::CapturedLog log_;
  RecordingReporter reporter_;
  RecordingAcks acks_;
  StationPrinters stations_;
  RecordingTestPrinter test_printer_;
  QueuedTasks tasks_;
  std::unique_ptr<ReceiptJobRepo> jobs_;
  std::unique_ptr<PrinterRepo> printers_;
  std::unique_ptr<ReceiptSpooler> spooler_;
  std::unique_ptr<CloudReceiptHandler> handler_;

  std::mutex drainMu_;
  std::condition_variable drainedCv_;
  int drained_ = 0;
};

TEST_F(CloudReceiptHandlerTest, AJobPrintsOnceHoweverOftenItIsDelivered) {
  StartSpooler();
  handler_->SetStoreNameFunc([] { return "Harbour Cafe"; });
  CloudJob job = Job("J1");
  // A document without a store name must take the one supplied by SetStoreNameFunc, which the
  // stored payload shows below.
  ReceiptPayload unnamed = testing::Receipt();
  unnamed.OrderDate = "2026-05-01 10:30";
  unnamed.StoreName.clear();
  job.Payload = ToJSON(unnamed);
  // Naming a station makes the handler ask the resolver, and that lookup is where the hook fires.
  job.StationID = "ST1";
  // Delivered again while the first delivery is on its way to the spooler.
  stations_.during_lookup = [&] { handler_->HandleJob(ctx_, job); };
  Deliver(job);
  EXPECT_EQ(reporter_.WaitFor(1), (std::vector<Report>{{"J1", "printed"}}));
  // The receipt job's key is the backend ID with "cloud-" in front, and the ID itself is kept in
  // the payload under _print. A single row shows that the nested delivery added none.
  EXPECT_EQ(Column("SELECT idempotency_key || ' ' || json_extract(payload, '$._print.cloud_job_id') || ' ' || "
                   "json_extract(payload, '$.store_name') FROM receipt_jobs"),
            std::vector<std::string>{"cloud-J1 J1 Harbour Cafe"});
  // The second delivery never reached the spooler.
  EXPECT_FALSE(log_.Has("duplicate receipt idempotency key, skipping"));

  // Delivered after it printed: answered from the receipt job.
  Deliver(job);
  EXPECT_EQ(reporter_.WaitFor(2).back(), (Report{"J1", "printed"}));
  // Its receipt job pruned, only the printed key is left.
  Exec("DELETE FROM receipt_jobs");
  Deliver(job);
  EXPECT_EQ(reporter_.WaitFor(3).back(), (Report{"J1", "printed"}));
  // The count is still zero, so the last delivery was answered without writing a new receipt job.
  EXPECT_EQ(ReceiptJobCount(), "0");
  EXPECT_EQ(driver_->Prints().size(), 1u);
}

TEST_F(CloudReceiptHandlerTest, AJobIsAcknowledgedOnceHeldHereAndNotWhenItsReceiptJobIsNotWritten) {
  // The trigger refuses only the key of J2, so the jobs around it in the same batch are stored
  // normally.
  Exec("CREATE TRIGGER refuse_j2 BEFORE INSERT ON receipt_jobs WHEN NEW.idempotency_key = 'cloud-J2' "
       "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  Cancel("C1");
  for (const CloudJob& job :
       {Job("J1"), Job("J2"), Job("L1", "label"), Job("T1", "test_print"), Job("C1"), Job("J1")}) {
    Deliver(job);
  }
  Drain();
  // The second J1 is answered from its receipt job.
  EXPECT_EQ(acks_.Acked(), (std::vector<std::string>{"J1", "L1", "T1", "C1", "J1"}));
  EXPECT_EQ(Column("SELECT idempotency_key FROM receipt_jobs"), std::vector<std::string>{"cloud-J1"});
  EXPECT_TRUE(log_.Has("failed to submit cloud print job"));
}

TEST_F(CloudReceiptHandlerTest, ACancellationBeforeItsJobKeepsItFromPrintingForThirtyMinutes) {
  Cancel("J1");
  EXPECT_EQ(reporter_.WaitFor(1), (std::vector<Report>{{"J1", "cancelled"}}));
  Deliver(Job("J1"));
  // The limit is inclusive: a tombstone exactly 30 minutes old still stops the job, and one second
  // more lets it print. The drain below makes sure both deliveries are handled before the clock
  // moves on.
  clock_.Advance(30min);
  Deliver(Job("J1"));
  Drain();
  EXPECT_EQ(log_.WithMessage("cloud job already cancelled, not printing").size(), 2u);
  EXPECT_EQ(ReceiptJobCount(), "0");
  // The suppressed deliveries add no report; the backend already heard "cancelled" when the
  // cancellation came in.
  EXPECT_EQ(reporter_.Reports().size(), 1u);

  clock_.Advance(1s);
  StartSpooler();
  Deliver(Job("J1"));
  EXPECT_EQ(reporter_.WaitFor(2).back(), (Report{"J1", "printed"}));
  EXPECT_EQ(driver_->Prints().size(), 1u);
}

TEST_F(CloudReceiptHandlerTest, ACancellationDuringTheSubmissionIsReportedCancelled) {
  for (bool submission_fails : {false, true}) {
    SCOPED_TRACE(submission_fails ? "submission fails" : "submission succeeds");
    const std::string id = submission_fails ? "J2" : "J1";
    if (submission_fails) {
      Exec("CREATE TRIGGER refuse BEFORE INSERT ON receipt_jobs BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }
    CloudJob job = Job(id);
    job.StationID = "ST1";
    // The cancellation runs inside the printer lookup, when the job is accepted but has no receipt
    // job yet. It has to be remembered and applied once the submission has succeeded or failed.
    stations_.during_lookup = [&] { handler_->HandleCancel(ctx_, id); };
    Deliver(job);
    EXPECT_EQ(reporter_.WaitFor(submission_fails ? 2 : 1).back(), (Report{id, "cancelled"}));
  }
  // Only J1 left a row, and it was withdrawn after being written; the insert for J2 was refused.
  EXPECT_EQ(Column("SELECT status FROM receipt_jobs"), std::vector<std::string>{"cancelled"});
  EXPECT_TRUE(log_.Has("failed to submit cloud print job"));
  Drain();
  // Two reports for two jobs: the refused submission of J2 is not reported as failed besides being
  // cancelled.
  EXPECT_EQ(reporter_.Reports().size(), 2u);
}

TEST_F(CloudReceiptHandlerTest, ACancellationReportsWhereTheLocalJobStands) {
  struct Case {
    std::string status;  // of the receipt job; empty: there is none
    Report reported;
  };
  // Jobs that still wait are withdrawn, and finished ones report their outcome, with "unconfirmed"
  // counting as failed. "printing" has no backend status of its own and is too late to withdraw,
  // so it is reported failed with a reason. J6 has no receipt job and is simply cancelled.
  const std::vector<Case> cases{
      {"queued", {"J1", "cancelled"}},
      {"retrying", {"J2", "cancelled"}},
      {"printed", {"J3", "printed"}},
      {"unconfirmed", {"J4", "failed"}},
      {"printing", {"J5", "failed", "job could not be cancelled in state printing"}},
      {"", {"J6", "cancelled"}},
  };
  for (const Case& c : cases) {
    if (c.status.empty()) continue;
    const std::string local = "L-" + c.reported.job_id;
    // The rows are written directly, so the handler has no watch for them and must find each by
    // the backend ID in its payload.
    AddReceiptJob(local, "P1", clock_.Now(), R"({"_print":{"cloud_job_id":")" + c.reported.job_id + R"("}})");
    Exec("UPDATE receipt_jobs SET status = ? WHERE id = ?", c.status, local);
  }
  for (const Case& c : cases) Cancel(c.reported.job_id);
  const std::vector<Report> reports = reporter_.WaitFor(cases.size());
  // One worker handles the cancellations in order, so report i belongs to case i.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(reports.at(i), cases[i].reported) << cases[i].status;
  EXPECT_EQ(Column("SELECT status FROM receipt_jobs WHERE id IN ('L-J1', 'L-J2') ORDER BY id"),
            (std::vector<std::string>{"cancelled", "cancelled"}));
}

TEST_F(CloudReceiptHandlerTest, RetryingIsReportedOnceAndAFinalOutcomeEndsTheWatch) {
  Deliver(Job("J1"));
  Deliver(Job("J2"));
  // Stands in for the spooler, which is not started here, by publishing its outcome events by
  // hand.
  auto outcome = [&](const std::string& topic, const std::string& key, int attempts, const std::string& error) {
    ReceiptJobEvent event{.IdempotencyKey = key, .Attempts = attempts, .Error = error};
    ASSERT_TRUE(bus_->Publish(ctx_, {topic, event}));
  };
  outcome("receipt.job.retrying", "cloud-J1", 1, "printer busy");
  outcome("receipt.job.retrying", "cloud-J1", 2, "printer busy");
  outcome("receipt.job.printed", "cloud-J1", 3, "");
  outcome("receipt.job.failed", "cloud-J1", 3, "late");
  outcome("receipt.job.skipped", "cloud-J2", 0, "");
  outcome("receipt.job.failed", "cloud-J2", 1, "late");
  outcome("receipt.job.printed", "unwatched", 0, "");
  Drain();
  // Seven events give three reports. The second "retrying" is suppressed, both late failures find
  // their watch already ended, and the unwatched key belongs to no cloud job. "skipped" reaches
  // the backend as "printed".
  EXPECT_EQ(reporter_.Reports(), (std::vector<Report>{{"J1", "retrying", "printer busy", 1},
                                                      {"J1", "printed", "", 3},
                                                      {"J2", "printed", "", 0}}));
}

TEST_F(CloudReceiptHandlerTest, JobsThatCannotBePrintedAreReportedFailed) {
  CloudJob label = Job("J1", "label");
  CloudJob empty = Job("J2");
  empty.Payload.clear();
  CloudJob invalid = Job("J3");
  ReceiptPayload lineless = testing::Receipt();
  lineless.OrderDate = "2026-05-01 10:30";
  // The payload stays readable JSON but breaks a validation rule, unlike J2, which has no payload
  // at all.
  lineless.LineItems.clear();
  invalid.Payload = ToJSON(lineless);

  Deliver(label);
  Deliver(empty);
  Deliver(invalid);
  // A raw job is read first; one without an ID cannot be answered.
  ASSERT_TRUE(bus_->Publish(ctx_, {"connect.job.received", std::string(R"({"kind":"label"})")}));
  ASSERT_TRUE(bus_->Publish(ctx_, {"connect.job.received", std::string(R"({"id":"J4","kind":"label"})")}));
  // Five deliveries give four reports; the raw job without an ID leaves only a log entry.
  EXPECT_EQ(reporter_.WaitFor(4),
            (std::vector<Report>{{"J1", "failed", "unsupported job kind label"},
                                 {"J2", "failed", "job has no payload"},
                                 {"J3", "failed", "receipt payload validation: line_items must not be empty"},
                                 {"J4", "failed", "unsupported job kind label"}}));
  EXPECT_TRUE(log_.Has("cloud job kind not printable on Brenk"));
  EXPECT_TRUE(log_.Has("cloud job payload rejected"));
  EXPECT_TRUE(log_.Has("cloud job payload validation failed"));
  EXPECT_TRUE(log_.Has("failed to parse cloud job"));
  EXPECT_EQ(ReceiptJobCount(), "0");
}

TEST_F(CloudReceiptHandlerTest, ATestPagePrintsOnceAndARepeatedDeliveryRepeatsItsOutcome) {
  AddPrinter("P2", "Bar", "receipt", "srv-2");
  // The job names the printer by its server ID, while the test printer must receive the local ID
  // P2.
  CloudJob job{.ID = "T1", .Kind = "test_print", .PrinterID = "srv-2"};
  Deliver(job);
  Deliver(job);
  Drain();
  // The second delivery found the first one's record without a status, so it queued no task and
  // reported nothing.
  ASSERT_EQ(tasks_.size(), 1u);
  EXPECT_TRUE(reporter_.Reports().empty());
  RunTasks();
  EXPECT_EQ(test_printer_.printed, std::vector<std::string>{"P2"});
  EXPECT_EQ(reporter_.Reports(), (std::vector<Report>{{"T1", "printed"}}));

  Deliver(job);
  EXPECT_EQ(reporter_.WaitFor(2).back(), (Report{"T1", "printed"}));
  EXPECT_TRUE(tasks_.empty());
  const auto started = log_.WithMessage("printing remote test page");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find(R"("printer_id":"P2","printer":"Bar")"), std::string::npos) << started[0];
  EXPECT_EQ(ReceiptJobCount(), "0");
}

TEST_F(CloudReceiptHandlerTest, TestPagesThatCannotPrintAreReportedFailed) {
  test_printer_.result = Fail(Error("lp failed: exit status 1"));
  Deliver(CloudJob{.ID = "T1", .Kind = "test_print"});
  Deliver(CloudJob{.ID = "T2", .Kind = "test_print", .PrinterID = "elsewhere"});
  Deliver(CloudJob{.ID = "T3", .Kind = "test_print", .PrinterID = "P1"});
  // T1 and T2 fail during delivery, but T3 fails only when its task runs. That task must be queued
  // before RunTasks, and must run before Make destroys the handler it points to.
  Drain();
  RunTasks();
  Make(nullptr);
  Deliver(CloudJob{.ID = "T4", .Kind = "test_print", .PrinterID = "P1"});
  EXPECT_EQ(reporter_.WaitFor(4), (std::vector<Report>{{"T1", "failed", "test print job names no printer"},
                                                       {"T2", "failed", "printer is not attached to this device"},
                                                       {"T3", "failed", "lp failed: exit status 1"},
                                                       {"T4", "failed", "test print is not available on this device"}}));
  EXPECT_TRUE(log_.Has("test print names a printer not attached to this device"));
  EXPECT_TRUE(log_.Has("remote test print failed"));
}

TEST_F(CloudReceiptHandlerTest, WithoutARunnerTheHandlerEndsItsTestPagesAndWaitsForThemBeforeItGoes) {
  EndlessTestPrinter printer;
  // Without a runner argument the test page runs on the handler's own task group. The assignment
  // also destroys the fixture's handler.
  handler_ = std::make_unique<CloudReceiptHandler>(*spooler_, *printers_, &stations_, &reporter_, &acks_, *bus_,
                                                   log_.Logger(), clock_, &printer);
  handler_->Start();
  Deliver(CloudJob{.ID = "T1", .Kind = "test_print", .PrinterID = "P1"});
  // Waits until the page is really printing; otherwise the handler could go before the delivery
  // was handled, and nothing would be cut short.
  ASSERT_EQ(printer.started.get_future().wait_for(10s), std::future_status::ready);
  handler_.reset();
  EXPECT_TRUE(printer.ended);
  // The destructor has waited for the task, so the report is already there and needs no further
  // waiting.
  EXPECT_EQ(reporter_.Reports(), (std::vector<Report>{{"T1", "failed", "cut short"}}));
}

TEST_F(CloudReceiptHandlerTest, AStationTicketForAnotherTillsPrinterPrintsOnThisStationsTicketPrinter) {
  AddPrinter("K1", "Kitchen");
  StartSpooler();
  struct Case {
    std::string station_ticket_printer;
    std::string address;
    bool warned;
  };
  const std::vector<Case> cases{{"K1", "Kitchen_Queue", false}, {"other-till", "Front_Queue", true}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].station_ticket_printer);
    // The receipt role points to K1 in both rounds. Were it used for a ticket, the second round
    // would print in the kitchen, not on the default printer P1.
    stations_.printers = {{{"ST1", "ticket"}, cases[i].station_ticket_printer}, {{"ST1", "receipt"}, "K1"}};
    CloudJob job = Job("J" + std::to_string(i), "station_ticket");
    job.PrinterID = "far-away";
    job.StationID = "ST1";
    Deliver(job);
    EXPECT_EQ(reporter_.WaitFor(i + 1).back(), (Report{job.ID, "printed"}));
    EXPECT_EQ(Addresses().back(), cases[i].address);
    const auto warnings =
        log_.WithMessage("cloud job names a printer not attached to this device; using the default printer");
    // The log is kept across rounds, so the round that warns has to come last.
    EXPECT_EQ(warnings.size(), cases[i].warned ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qb::print
