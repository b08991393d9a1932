// The spooling engine's rules, run for both job kinds, with the ledger
// attached (as the program builds them) and without it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;

enum class JobKind { kReceipt, kLabel };

// One combination under test. With ledger false no ledger object is built and the spooler is
// handed a null one.
struct Setup {
  JobKind kind;
  bool ledger;
};

// gtest needs these suffixes unique and free of spaces and punctuation, for example
// "ReceiptsWithLedger".
std::string Name(const ::testing::TestParamInfo<Setup>& info) {
  return std::string(info.param.kind == JobKind::kReceipt ? "Receipts" : "Labels") +
         (info.param.ledger ? "WithLedger" : "WithoutLedger");
}

// Each test prepares rows, triggers or driver answers, calls Start() for the spooler its parameter
// selects, then watches the table, the log and the fake driver's print count. Time that the
// spooler compares against comes from clock_, while its workers run on real threads, so tests move
// the clock by hand and also sleep briefly.
class SpoolEngineTest : public testing::DatabaseTest, public ::testing::WithParamInterface<Setup> {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    AddPrinter("p1", "Front", "both");
    receipts_ = std::make_unique<ReceiptJobRepo>(*db_, clock_);
    labels_ = std::make_unique<JobRepo>(*db_, clock_);
    printers_ = std::make_unique<PrinterRepo>(*db_, clock_);
  }
  // The spoolers were given a raw pointer to the ledger, so they must be gone before it is.
  void TearDown() override {
    receipt_spooler_.reset();
    label_spooler_.reset();
    ledger_.reset();
  }

  bool Receipts() const { return GetParam().kind == JobKind::kReceipt; }
  std::string Table() const { return Receipts() ? "receipt_jobs" : "print_jobs"; }
  std::string KeysTable() const { return Receipts() ? "receipt_printed_keys" : "printed_keys"; }
  std::string Printed() const { return Receipts() ? "receipt.job.printed" : "print.job.printed"; }
  std::string Text(const char* receipt, const char* label) const { return Receipts() ? receipt : label; }

  // Kept out of SetUp() so that a test can first leave rows from a crash or break a table, and
  // have the spooler meet them as it starts.
  void Start() {
    if (GetParam().ledger) {
      ledger_ = std::make_unique<testing::LedgerUnderTest>(*db_, driver_, [] { return Attribution{}; }, clock_);
    }
    if (Receipts()) {
      receipt_spooler_ = std::make_unique<ReceiptSpooler>(*receipts_, *printers_, driver_, testing::SharedRenderer(),
                                                          bus_, log_.Logger(), SpoolerConfig{},
                                                          DefaultReceiptConfig(), clock_);
      // The ledger has to be attached before Start(), which may already pick up waiting jobs.
      // Without a ledger get() yields null.
      receipt_spooler_->SetActivity(ledger_.get());
      ASSERT_TRUE(receipt_spooler_->Start(ctx_));
    } else {
      label_spooler_ = std::make_unique<Spooler>(*labels_, *printers_, driver_, testing::SharedRenderer(), bus_,
                                                 log_.Logger(), SpoolerConfig{}, clock_);
      label_spooler_->SetActivity(ledger_.get());
      ASSERT_TRUE(label_spooler_->Start(ctx_));
    }
  }

  // A waiting job in the table (and, through its trigger, in the ledger).
  std::string Saved(const std::string& key) {
    // Goes straight to the repository, so it works before Start() and no spooler is told of the
    // job. The ID is read back from the job after Save.
    if (Receipts()) {
      ReceiptJob job{.IdempotencyKey = key, .PrinterID = "p1", .Payload = testing::Receipt(), .MaxRetries = 20};
      EXPECT_TRUE(receipts_->Save(ctx_, job));
      return job.ID;
    }
    PrintJob job{.IdempotencyKey = key, .PrinterID = "p1", .LabelSpec = {.WidthMM = 57, .HeightMM = 32, .DPI = 203},
                 .MaxRetries = 20};
    job.Payload.ProductName = "Sourdough";
    EXPECT_TRUE(labels_->Save(ctx_, job));
    return job.ID;
  }
  // Goes through the running spooler, so Start() must come first. One request has to give exactly
  // one job; a failure is recorded and yields an empty ID.
  std::string Submitted(const std::string& key) {
    Result<std::vector<std::string>> ids = std::vector<std::string>{};
    if (Receipts()) {
      ids = receipt_spooler_->Submit(ctx_, {.IdempotencyKey = key, .PrinterID = "p1", .Payload = testing::Receipt()});
    } else {
      SubmitRequest request{.IdempotencyKey = key, .PrinterID = "p1"};
      request.Payload.ProductName = "Sourdough";
      request.LabelSpec = {.WidthMM = 57, .HeightMM = 32, .DPI = 203};
      ids = label_spooler_->Submit(ctx_, request);
    }
    EXPECT_TRUE(ids && ids->size() == 1u);
    return ids && !ids->empty() ? ids->front() : "";
  }

  // Reads the row afresh on each call, so it can be polled. An unknown ID gives an empty string,
  // which equals no real status.
  std::string Status(const std::string& id) {
    auto status = Column(fmt::format("SELECT status FROM {} WHERE id = '{}'", Table(), id));
    return status.empty() ? "" : status[0];
  }
  // Counts hand-overs to the driver, refused ones included, so it shows attempts and not pages.
  std::size_t Prints() const { return driver_->Prints().size(); }
  // Workers may be inside the driver on another thread, so its answer is changed only under its
  // mutex.
  void PrintAnswers(Result<std::string> answer) {
    std::lock_guard lock(driver_->mu);
    driver_->print_result = std::move(answer);
  }
  void PrinterOnline(bool online) {
    std::lock_guard lock(driver_->mu);
    driver_->status.Online = online;
  }
  // What the workers write without announcing it; false after 5 s.
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Steps the clock by ticks of the retry loop until `done`; false after `limit`.
  bool TicksUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    // Each step of 5 s matches the default retry tick. Before the clock moves, the workers get up
    // to 40 waits of 5 ms, about 200 ms of real time, to finish. A limit of 10 s thus allows two
    // steps, after which Eventually() gives the last one time to take effect.
    for (auto passed = 0s; passed < limit; passed += 5s) {
      for (int i = 0; i < 40; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
      }
      clock_.Advance(5s);
    }
    return Eventually(done);
  }

  // Members are destroyed in reverse order, so the spoolers, declared last, never outlive the
  // repositories, bus and log they were built with.
  std::shared_ptr<testing::FakeDriver> driver_ = std::make_shared<testing::FakeDriver>();
  events::testing::RecordingBus bus_;
  testsupport::CapturedLog log_;
  std::unique_ptr<ReceiptJobRepo> receipts_;
  std::unique_ptr<JobRepo> labels_;
  std::unique_ptr<PrinterRepo> printers_;
  std::unique_ptr<testing::LedgerUnderTest> ledger_;
  std::unique_ptr<ReceiptSpooler> receipt_spooler_;
  std::unique_ptr<Spooler> label_spooler_;
};

TEST_P(SpoolEngineTest, AJobLeftHalfDoneIsQueuedAgainOnlyWhenItCannotHaveReachedThePrinter) {
  struct Case {
    const char* ledger;  // the ledger row's status at the crash
    std::size_t prints;
    const char* after;
  } cases[] = {
      {"printing", 1, "printed"},         // marked before the hand-over: never handed over
      {"submitting", 0, "unconfirmed"},   // caught during the hand-over: staff decide
      {"submitted", 0, "printed"},        // the scheduler took it
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    ids.push_back(Saved(c.ledger));
    // Both the job's row and its ledger row are put in the state a crash would leave, before any
    // spooler runs.
    Exec(fmt::format("UPDATE {} SET status = 'printing' WHERE id = ?", Table()), ids.back());
    SetLedger(ids.back(), "status = ?", c.ledger);
  }
  Start();
  if (!GetParam().ledger) {
    // Without a ledger nothing tells how far a job got: each prints once more.
    // The status follows the print, so it is waited for too.
    EXPECT_TRUE(Eventually([&] {
      return std::ranges::all_of(ids, [&](const std::string& id) { return Status(id) == "printed"; });
    }));
    // Three jobs, three prints: even the one whose ledger row says it was submitted is printed
    // again.
    EXPECT_EQ(Prints(), ids.size());
    return;
  }
  // Waits for the two jobs that should end as printed; the middle one must not get there.
  ASSERT_TRUE(Eventually([&] { return Status(ids[0]) == "printed" && Status(ids[2]) == "printed"; }));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(Status(ids[i]), cases[i].after) << cases[i].ledger;
    // A printed key goes with a printed status: one row for the first and third jobs, none for the
    // unconfirmed one.
    EXPECT_EQ(Column(fmt::format("SELECT COUNT(*) FROM {} WHERE job_id = '{}'", KeysTable(), ids[i])),
              std::vector<std::string>{std::string(cases[i].after) == "printed" ? "1" : "0"})
        << cases[i].ledger;
  }
  // Only the first job reaches the driver. The third becomes printed from what the ledger knows,
  // with no second hand-over.
  EXPECT_EQ(Prints(), 1u);
  EXPECT_EQ(Ledger(ids[1]).reason, "Interrupted printing; review before reprinting");
  // Nothing is offered again later.
  clock_.Advance(30s);
  // The clock has jumped; this real pause lets a job that was wrongly queued show up in the count.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Prints(), 1u);
}

TEST_P(SpoolEngineTest, AFailedPrintedKeyCheckPrintsNothingUntilTheCheckWorks) {
  const std::string id = Saved("K1");
  // With the table renamed the lookup fails outright, which must not be read as "no key found":
  // that could print a job twice.
  Exec(fmt::format("ALTER TABLE {0} RENAME TO {0}_away", KeysTable()));
  Start();
  const std::string failed = Text("failed to check receipt printed key", "failed to check printed key");
  ASSERT_TRUE(Eventually([&] { return log_.Has(failed); }));
  EXPECT_EQ(Prints(), 0u);
  // The job keeps its waiting status, which the two tables spell differently, so a later tick can
  // find it.
  EXPECT_EQ(Status(id), Receipts() ? "queued" : "pending");

  Exec(fmt::format("ALTER TABLE {0}_away RENAME TO {0}", KeysTable()));
  // Ten seconds allow two ticks, enough for the job to be looked at again once the table is back.
  ASSERT_TRUE(TicksUntil([&] { return Status(id) == "printed"; }, 10s));
  EXPECT_EQ(Prints(), 1u);
}

TEST_P(SpoolEngineTest, AFailedStatusWriteIsLoggedAndTheJobPrintsOnce) {
  Start();
  // Refuses updates of the status but not inserts, so the submitted job still gets its row and
  // only the later status changes fail.
  Exec(fmt::format("CREATE TRIGGER refuse_status BEFORE UPDATE OF status ON {} "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                   Table()));
  Submitted("K1");
  // Waiting for the print first shows that a refused status write does not hold the job back.
  ASSERT_TRUE(Eventually([&] { return Prints() == 1u; }));
  const std::string failed = Text("failed to update receipt job status", "failed to update job status");
  ASSERT_TRUE(Eventually([&] { return log_.Has(failed); }));
  EXPECT_THAT(log_.WithMessage(failed)[0], ::testing::HasSubstr("disk full"));
  // The row still says waiting; later ticks find its key printed (or the
  // ledger's row past the hand-over) and never print it again.
  clock_.Advance(5s);
  clock_.Advance(5s);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Prints(), 1u);
}

TEST_P(SpoolEngineTest, AJobStalledByAFullDiskPrintsOnceSpaceReturns) {
  // The disk fills once the job is marked printing: with the ledger, the
  // hand-over's first write fails; without it, the driver fails and the
  // retry cannot be written.
  const std::string stall =
      GetParam().ledger
          ? "CREATE TRIGGER disk_full BEFORE UPDATE OF printer_address ON print_activity "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
          : fmt::format("CREATE TRIGGER disk_full BEFORE UPDATE OF status ON {} WHEN NEW.status = 'retrying' "
                        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                        Table());
  Exec(stall);
  // A failed print makes the spooler try to write the retrying status, the very write the trigger
  // refuses. With the ledger the stall comes earlier and needs no driver failure.
  if (!GetParam().ledger) PrintAnswers(Fail(Error("lp failed: exit status 1, output: busy")));
  Start();
  const std::string id = Submitted("K1");
  const std::string stalled =
      GetParam().ledger ? Text("receipt submission deferred", "print submission deferred")
                        : Text("failed to update receipt job status", "failed to update job status");
  ASSERT_TRUE(Eventually([&] { return log_.Has(stalled); }));
  // The stalled job is stuck in a status that normally means a worker has it, so a later tick has
  // to recover it without a restart.
  ASSERT_EQ(Status(id), "printing");
  // Without the ledger the failed attempt is already counted, so the checks below are relative to
  // this number.
  const std::size_t tried = Prints();

  Exec("DROP TRIGGER disk_full");
  // Set before the clock moves, so that the next attempt can succeed.
  PrintAnswers(std::string("ref-1"));
  ASSERT_TRUE(TicksUntil([&] { return Status(id) == "printed"; }, 30s)) << "still " << Status(id);
  EXPECT_EQ(Prints(), tried + 1);
  // Nothing is offered again later.
  clock_.Advance(30s);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Prints(), tried + 1);
}

TEST_P(SpoolEngineTest, ARetryWaitsForTheClock) {
  Start();
  if (GetParam().ledger) {
    // The ledger keeps the job here while its printer is not ready.
    PrinterOnline(false);
  } else {
    PrintAnswers(Fail(Error("lp failed: exit status 1, output: busy")));
  }
  const std::string id = Submitted("K1");
  ASSERT_TRUE(Eventually([&] { return Status(id) == "retrying"; }));
  // The setups may differ in how often the driver was called by now, so only the increase is
  // checked.
  const std::size_t tried = Prints();
  // The printer is made ready before the clock moves: from here on only the due time can hold the
  // job back.
  PrinterOnline(true);
  PrintAnswers(std::string("ref-1"));
  // Not before its time (2 s of back-off, or the ledger's 30 s), then at the
  // next tick of the retry loop.
  clock_.Advance(GetParam().ledger ? 25s : 1s);
  // Real time for a worker to print too early, if the due time were ignored.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Prints(), tried);
  // The first step of 5 s is enough in both setups: 25 s + 5 s reaches the ledger's 30 s, and 1 s
  // + 5 s passes the back-off of 2 s.
  ASSERT_TRUE(TicksUntil([&] { return Status(id) == "printed"; }, 15s));
  EXPECT_EQ(Prints(), tried + 1);
}

TEST_P(SpoolEngineTest, AQueueThatRefusesJobsKeepsTheJobUntilItAccepts) {
  if (!GetParam().ledger) GTEST_SKIP() << "the ledger decides what a refused hand-over means";
  Start();
  // Set before the job is submitted, or a worker could hand it over while the driver still
  // accepts.
  PrintAnswers(Fail(Wrap(ErrNotAccepting, "lp failed")));
  const std::string id = Submitted("K1");
  ASSERT_TRUE(Eventually([&] { return Status(id) == "retrying"; }));
  EXPECT_EQ(Ledger(id).status, "retrying");
  PrintAnswers(std::string("ref-1"));
  ASSERT_TRUE(TicksUntil([&] { return Status(id) == "printed"; }, 40s));
  // The refused hand-over and the accepted one both count.
  EXPECT_EQ(Prints(), 2u);
  // The two records end in different words: the job's row says printed, while the ledger says
  // submitted.
  EXPECT_EQ(Ledger(id).status, "submitted");
}

// Each test runs four times, once for each kind with and without the ledger.
INSTANTIATE_TEST_SUITE_P(BothKinds, SpoolEngineTest,
                         ::testing::Values(Setup{JobKind::kReceipt, false}, Setup{JobKind::kReceipt, true},
                                           Setup{JobKind::kLabel, false}, Setup{JobKind::kLabel, true}),
                         Name);

}  // namespace
}  // namespace qb::print
