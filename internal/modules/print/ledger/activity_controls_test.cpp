// The ledger's gate, submissions and staff controls, case by case: where a
// job starts, what happens to it, and where it ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/print/testing/ledger.h"

namespace qb::print::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Submit is given neither a ticket flag nor a creation time, so its own age check can only use
// what is stored with the job. The gate takes both as arguments, which is why its table gets by
// with Job's plain payload while the review-window test needs this one.
const std::string kStationTicket = R"({"order_id":"A1","is_station_ticket":true,"_print":{"store_id":"S1"}})";
// The tests compare only its length with what the driver was handed; nothing here renders or
// parses it.
const std::vector<std::uint8_t> kImage{0x89, 'P', 'N', 'G'};

// Success becomes the empty string, so a table can state the expected error as text and one
// EXPECT_EQ covers success and failure alike. When a call fails unexpectedly, the test output
// shows its message.
std::string Message(const Status& status) { return status ? "" : status.error().Message(); }

// Sets up two printers and drives the ledger through activity_, with a fake driver and a clock
// that moves only when a test advances it. Most tests put a job into a chosen state, make one
// call, then read back the ledger row, the spooler row, the recorded staff actions and the calls
// the driver received.
class ControlsTest : public ActivityTest {
 protected:
  // The base class has to be set up before a printer can be added. p1 has the backend ID srv-1
  // from the start, so tests can name it either way; p2 has none until a test gives it one.
  void SetUp() override {
    ActivityTest::SetUp();
    AddPrinter("p1", "Front", "both", "srv-1");
    AddPrinter("p2", "Back", "both");
  }

  // A receipt job whose ledger row is in `status`; its spooler row says the same
  // where that is a spooler status.
  void Job(const std::string& id, const std::string& status, const std::string& printer = "p1",
           Time created = {}, const std::string& payload = R"({"_print":{"store_id":"S1"}})") {
    // A default argument cannot read the member clock_, so an unset Time stands for "now". The
    // epoch itself can therefore not be passed as a creation time.
    AddReceiptJob(id, printer, created == Time{} ? clock_.Now() : created, payload);
    SetLedger(id, "status = ?", status);
  }
  // The name "custom" is passed so that a test can prove it is replaced, while the two copies must
  // reach the driver unchanged.
  Status Submit(const std::string& id, const std::string& printer = "p1") {
    return activity_->Submit(ctx_, id, printer, "Front_Queue", kImage, PrintOpts{.DocumentName = "custom", .Copies = 2});
  }
  // Looks only at receipt jobs; a job with no row there gives an empty string rather than a
  // failure, so a mistyped ID shows up as a mismatch in the caller's comparison.
  std::string SpoolerStatus(const std::string& id) {
    auto status = Column("SELECT status FROM receipt_jobs WHERE id = '" + id + "'");
    return status.empty() ? "" : status[0];
  }
};

// A job that is held, submitted or cancelled is refused with its row unchanged, whereas a
// printable job stopped by a pause or by its age is turned to held with the reason. Age counts
// only for station tickets: at 31 minutes a ticket is held and another job passes. An open review
// window lifts the age rule but not the pause, as the last row shows.
TEST_F(ControlsTest, TheGateLetsThroughOnlyPrintableJobsOfRunningPrinters) {
  ASSERT_TRUE(activity_->Pause(ctx_, "p2", true));
  struct Case {
    const char* status;
    const char* printer;  // as the spooler names it
    bool station_ticket;
    std::chrono::minutes age;
    // Empty means staff never released the job, so its age alone decides.
    std::optional<std::chrono::minutes> review_left;  // review window left (negative: ended)
    bool passes;
    const char* status_after;
    const char* reason_after;
  } cases[] = {
      {"queued", "p1", false, 0min, {}, true, "queued", ""},
      {"rendering", "p1", false, 0min, {}, true, "rendering", ""},
      {"printing", "p1", false, 0min, {}, true, "printing", ""},
      {"retrying", "p1", false, 0min, {}, true, "retrying", ""},
      {"held", "p1", false, 0min, {}, false, "held", ""},
      {"submitted", "p1", false, 0min, {}, false, "submitted", ""},
      {"cancelled", "p1", false, 0min, {}, false, "cancelled", ""},
      {"queued", "p2", false, 0min, {}, false, "held", "Printer queue paused"},
      {"queued", "p1", true, 29min, {}, true, "queued", ""},
      {"queued", "p1", false, 31min, {}, true, "queued", ""},
      {"queued", "p1", true, 31min, {}, false, "held",
       "Station ticket delayed more than 30 minutes; review before release"},
      {"retrying", "p1", true, 31min, 5min, true, "retrying", ""},
      {"retrying", "p1", true, 61min, -1min, false, "held",
       "Station ticket delayed more than 30 minutes; review before release"},
      {"queued", "p2", true, 31min, 5min, false, "held", "Printer queue paused"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = fmt::format("job{}", n++);
    const Time created = clock_.Now() - c.age;
    Job(id, c.status, c.printer, created);
    // The window is stored as an absolute time: -1min writes a time one minute before now, a
    // review that has run out, and the 61-minute-old ticket is held again.
    if (c.review_left) SetLedger(id, "reviewed_until = ?", Text(clock_.Now() + *c.review_left));
    EXPECT_EQ(activity_->CanProcess(ctx_, id, "receipt", c.printer, created, c.station_ticket), c.passes) << id;
    const LedgerRow row = Ledger(id);
    EXPECT_EQ(row.status, c.status_after) << id;
    EXPECT_EQ(row.reason, c.reason_after) << id;
  }
  // Without a ledger row the gate stays shut, so a job the ledger does not know is not printed.
  EXPECT_FALSE(activity_->CanProcess(ctx_, "missing", "receipt", "p1", clock_.Now(), false));
}

// With T as the start, the ticket is already 31 minutes old and is held. Release at T opens a
// window to T+30, so the gate passes it at T+29, but Submit at T+31 holds it again. A second
// release opens a fresh window and the job goes through.
TEST_F(ControlsTest, AnOldStationTicketWaitsForStaffAndPrintsWithinTheReviewWindow) {
  const Time created = clock_.Now() - 31min;
  Job("t1", "queued", "p1", created, kStationTicket);
  EXPECT_FALSE(activity_->CanProcess(ctx_, "t1", "receipt", "p1", created, true));
  EXPECT_EQ(SpoolerStatus("t1"), "held");

  ASSERT_TRUE(activity_->Release(ctx_, "t1"));
  EXPECT_EQ(SpoolerStatus("t1"), "retrying");
  // The release makes the job due at once and clears the error of the earlier hold. IFNULL is
  // needed because joining text with NULL in SQL gives NULL, which would hide the retry time as
  // well.
  EXPECT_THAT(Column("SELECT next_retry_at || ' ' || IFNULL(last_error, 'NULL') FROM receipt_jobs"),
              ElementsAre(Text(clock_.Now()) + " NULL"));
  LedgerRow row = Ledger("t1");
  EXPECT_EQ(row.status, "retrying");
  EXPECT_EQ(row.reason, "");
  EXPECT_EQ(row.reviewed_until, Text(clock_.Now() + 30min));

  clock_.Advance(29min);
  EXPECT_TRUE(activity_->CanProcess(ctx_, "t1", "receipt", "p1", created, true));
  clock_.Advance(2min);  // a slow render: the window ends before the hand-over
  // Submit repeats the age check because time passes between the gate and the hand-over. Its
  // reason text differs from the gate's, so the row tells which of the two held the job.
  EXPECT_EQ(Message(Submit("t1")), "old station ticket held for review");
  EXPECT_THAT(driver_->Prints(), IsEmpty());
  row = Ledger("t1");
  EXPECT_EQ(row.status, "held");
  EXPECT_EQ(row.reason, "Station ticket older than 30 minutes; staff review required");

  // The new window counts from this release, not from the first one; otherwise the job would be
  // held again straight away.
  ASSERT_TRUE(activity_->Release(ctx_, "t1"));
  EXPECT_TRUE(activity_->CanProcess(ctx_, "t1", "receipt", "p1", created, true));
  EXPECT_TRUE(Submit("t1"));
  EXPECT_EQ(Ledger("t1").status, "submitted");
  // Only the two staff releases are recorded. The holds made by the gate and by Submit are no
  // staff action and leave no entry.
  EXPECT_THAT(Audits(), ElementsAre("release t1 p1", "release t1 p1"));
}

// Submit checks the ledger status, then the pause, then the printer's state, and only then hands
// over. What follows a failure depends on whether paper may have come out: if surely not, the job
// waits for a retry or fails for good; if unknown, it becomes unconfirmed, because an automatic
// retry could print it twice.
TEST_F(ControlsTest, SubmitDecidesTheNextStateFromThePrinterAndTheDriver) {
  ASSERT_TRUE(activity_->Pause(ctx_, "p2", true));
  struct Case {
    const char* name;
    const char* status_before;
    const char* printer;
    PrinterStatus printer_state;
    bool status_fails;
    Result<std::string> print_result;
    const char* error;
    const char* status_after;
    const char* reason_after;
    const char* spooler_after;
    // True when the driver's print call was reached, not when paper came out: the declined,
    // uncertain and refused cases count as well.
    bool printed;
  } cases[] = {
      {"accepted", "printing", "p1", {.Online = true}, false, std::string("ref-1"), "", "submitted", "", "printing",
       true},
      {"not printable", "held", "p1", {.Online = true}, false, std::string("ref-1"), "job is held", "held", "",
       "queued", false},
      {"paused by backend ID", "printing", "srv-2", {.Online = true}, false, std::string(), "printer queue is paused",
       "held", "Printer queue paused", "held", false},
      {"offline", "printing", "p1", {.Online = false}, false, std::string(),
       "printer unavailable; job retained in Brenk", "retrying", "Printer unavailable; retained in Brenk", "retrying",
       false},
      {"paper out", "printing", "p1", {.Online = true, .PaperOut = true}, false, std::string(),
       "printer unavailable; job retained in Brenk", "retrying", "Printer unavailable; retained in Brenk", "retrying",
       false},
      {"status fails", "printing", "p1", {.Online = true}, true, std::string(),
       "printer unavailable; job retained in Brenk", "retrying", "Printer unavailable; retained in Brenk", "retrying",
       false},
      {"declined", "printing", "p1", {.Online = true}, false, Fail(Wrap(ErrRawUnsupported, "zpl")),
       "Direct output unsupported; no job submitted: zpl: raw pass-through printing is not supported by this driver",
       "failed", "Direct output unsupported; no job submitted", "failed", true},
      {"uncertain", "printing", "p1", {.Online = true}, false, Fail(Error("lp failed: timed out")),
       "Submission outcome is uncertain; review before reprinting: lp failed: timed out", "unconfirmed",
       "Submission outcome is uncertain; review before reprinting", "unconfirmed", true},
      // No job was made: it waits here as for a printer that is not ready.
      {"queue refuses", "printing", "p1", {.Online = true}, false, Fail(Wrap(ErrNotAccepting, "lp failed")),
       "Printer unavailable; retained in Brenk: lp failed: printer queue is not accepting jobs", "retrying",
       "Printer unavailable; retained in Brenk", "retrying", true},
  };
  // srv-2 is p2's backend ID: the pause, kept under the local ID, still applies.
  Exec("UPDATE printers SET server_id = 'srv-2' WHERE id = 'p2'");
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = fmt::format("job{}", n++);
    AddReceiptJob(id, c.printer, clock_.Now());
    // For the held case the spooler row stays "queued", so the two rows disagree and the test can
    // show that a refused Submit leaves the spooler alone. The std::string makes the comparison
    // one of text rather than of pointers.
    Exec("UPDATE receipt_jobs SET status = ? WHERE id = ?", c.status_before == std::string("held") ? "queued" : c.status_before, id);
    SetLedger(id, "status = ?", c.status_before);
    {
      // The block ends the lock before Submit calls into this driver. Clearing the prints lets the
      // size check below count this case alone.
      std::lock_guard lock(driver_->mu);
      driver_->status = c.printer_state;
      driver_->status_error = c.status_fails ? std::optional<Error>(Error("lpstat failed")) : std::nullopt;
      driver_->print_result = c.print_result;
      driver_->prints.clear();
    }
    EXPECT_EQ(Message(Submit(id, c.printer)), c.error) << c.name;
    const LedgerRow row = Ledger(id);
    EXPECT_EQ(row.status, c.status_after) << c.name;
    EXPECT_EQ(row.reason, c.reason_after) << c.name;
    EXPECT_EQ(SpoolerStatus(id), c.spooler_after) << c.name;
    // This must be an ASSERT, since the first print is read by index just below.
    ASSERT_EQ(driver_->Prints().size(), c.printed ? 1u : 0u) << c.name;
    if (c.printed) {
      const auto print = driver_->Prints()[0];
      EXPECT_EQ(print.opts.DocumentName, "Quarn-" + id) << "whatever the caller named it";
      EXPECT_EQ(print.opts.Copies, 2);
      EXPECT_EQ(print.address, "Front_Queue");
      EXPECT_EQ(print.bytes, kImage.size());
      EXPECT_EQ(row.printer_id, c.printer);
      // Confirmation follows from the driver returning a result. A failed call leaves it at 0 with
      // no reference, even in the uncertain case where the printer may have the job.
      EXPECT_EQ(row.submission_confirmed, c.print_result.has_value() ? 1 : 0) << c.name;
      EXPECT_EQ(row.os_ref, c.print_result.has_value() ? *c.print_result : "") << c.name;
    }
  }
  // Each retry is due 30 seconds after the failure, and the clock stands still, so the times are
  // equal. Jobs 3, 4 and 5 found the printer not ready or unreadable; job 8 was refused by the
  // queue during the hand-over.
  EXPECT_THAT(Column("SELECT id || ' ' || next_retry_at FROM receipt_jobs WHERE status = 'retrying' ORDER BY id"),
              ElementsAre("job3 " + Text(clock_.Now() + 30s), "job4 " + Text(clock_.Now() + 30s),
                          "job5 " + Text(clock_.Now() + 30s), "job8 " + Text(clock_.Now() + 30s)));
}

// A missing reference does not mean a missing confirmation: the driver accepted the print, so the
// row is confirmed although nothing can be looked up later.
TEST_F(ControlsTest, ADriverThatCannotFollowJobsPrintsWithoutAReference) {
  auto basic = std::make_shared<FakeBasicDriver>();
  // It shares the database and the clock with activity_, so the Ledger helper reads the rows this
  // second ledger writes.
  LedgerUnderTest ledger(*db_, basic, [] { return TillAttribution(); }, clock_);
  Job("r1", "printing");
  ASSERT_TRUE(ledger.Submit(ctx_, "r1", "p1", "Front_Queue", kImage, PrintOpts{}));
  ASSERT_EQ(basic->Prints().size(), 1u);
  const LedgerRow row = Ledger("r1");
  EXPECT_EQ(row.status, "submitted");
  EXPECT_EQ(row.os_ref, "");
  EXPECT_EQ(row.submission_confirmed, 1);
}

TEST_F(ControlsTest, OneShotOutputFailsAtOnceAndRepeatsLinkToAnAcceptedPrint) {
  std::vector<PrintOpts> calls;
  // Each call is kept and numbered, so the references tell which print a row belongs to and an
  // empty list proves that the output was never started.
  const OutputFunc output = [&](const Context&, const PrintOpts& opts) -> Result<std::string> {
    calls.push_back(opts);
    return std::string("ref-" + std::to_string(calls.size()));
  };
  {
    std::lock_guard lock(driver_->mu);
    driver_->status.Online = false;
  }
  EXPECT_EQ(Message(activity_->PrintExternal(ctx_, "test", "", "p1", "Front_Queue", PrintOpts{}, output)),
            "printer unavailable; no output submitted");
  // The refused print still leaves a row. Its ID is generated, so it has to be read back from the
  // table.
  auto failed = Column("SELECT job_id FROM print_activity");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_THAT(failed[0], MatchesRegex("external-[A-Z2-7]{26}"));
  LedgerRow row = Ledger(failed[0]);
  EXPECT_EQ(row.queue, "external");
  EXPECT_EQ(row.status, "failed");
  EXPECT_EQ(row.reason, "Printer unavailable; no output submitted");
  EXPECT_EQ(row.copies, 1);
  EXPECT_TRUE(calls.empty());

  {
    std::lock_guard lock(driver_->mu);
    driver_->status.Online = true;
  }
  ASSERT_TRUE(activity_->PrintExternal(ctx_, "shipping_label", "shipment:9", "p1", "Front_Queue",
                                       PrintOpts{.Copies = 3}, output));
  ASSERT_TRUE(activity_->PrintExternal(ctx_, "shipping_label", "shipment:9", "p1", "Front_Queue",
                                       PrintOpts{.Copies = 3}, output));
  // Ordered by rowid because the IDs are generated and the clock has not moved between the two
  // prints, so neither ID nor time would give their order.
  auto prints = Column("SELECT job_id FROM print_activity WHERE kind = 'shipping_label' ORDER BY rowid");
  ASSERT_EQ(prints.size(), 2u);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].DocumentName, "Quarn-" + prints[0]);
  const LedgerRow first = Ledger(prints[0]);
  EXPECT_EQ(first.status, "submitted");
  EXPECT_EQ(first.os_ref, "ref-1");
  EXPECT_EQ(first.copies, 3);
  EXPECT_EQ(first.order_id, "shipment:9");
  EXPECT_EQ(first.attribution,
            R"({"store_id":"S1","device_id":"D1","staff_id":"U7","staff_name":"Ada Obi","source":"local",)"
            R"("kind":"shipping_label"})");
  // Kind and order reference are the same as before, so the second print names the first as its
  // original. The full comparison above shows that a first print carries no such link.
  EXPECT_THAT(Ledger(prints[1]).attribution, ::testing::HasSubstr(R"("reprint_of":")" + prints[0] + "\""));

  // A print the operating system never accepted is not what a repeat links to.
  SetLedger(prints[0], "submission_confirmed = 0");
  // Both earlier prints must lose their confirmation: if either kept it, the third would link to
  // that one.
  SetLedger(prints[1], "submission_confirmed = 0");
  const OutputFunc refused = [](const Context&, const PrintOpts&) -> Result<std::string> {
    return Fail(ErrPDFUnsupported);
  };
  EXPECT_FALSE(activity_->PrintExternal(ctx_, "shipping_label", "shipment:9", "p1", "Front_Queue", PrintOpts{},
                                        refused));
  auto third = Column("SELECT job_id FROM print_activity WHERE kind = 'shipping_label' ORDER BY rowid DESC LIMIT 1");
  row = Ledger(third[0]);
  EXPECT_EQ(row.status, "failed");
  EXPECT_EQ(row.reason, "Direct output unsupported; no job submitted");
  EXPECT_THAT(row.attribution, ::testing::Not(::testing::HasSubstr("reprint_of")));

  // One-shot output never waits: a paused printer fails it.
  ASSERT_TRUE(activity_->Pause(ctx_, "p1", true));
  // The printer is online again here, so only the pause can be what stops the output.
  EXPECT_EQ(Message(activity_->PrintExternal(ctx_, "test", "", "p1", "Front_Queue", PrintOpts{}, output)),
            "printer queue is paused");
  auto paused = Column("SELECT status || ' ' || reason FROM print_activity ORDER BY rowid DESC LIMIT 1");
  EXPECT_THAT(paused, ElementsAre("failed Printer queue paused"));
}

// The ledger status picks the answer. Before the hand-over the job may go again; after it the job
// counts as printed; in both cases the spooler row is left as it was. For a settled job the
// spooler row takes over the ledger's final status. "submitting" is the doubtful one: with nothing
// found in the queue, it becomes unconfirmed instead of risking a second print.
TEST_F(ControlsTest, RecoverRequeuesOnlyJobsNotYetHandedOverAndSettlesTheSpoolerRow) {
  // The spooler row was left "printing" by a crash; the ledger row tells how
  // far the job got.
  struct Case {
    const char* ledger;
    const char* reason;
    Resume resume;
    const char* ledger_after;
    const char* spooler_after;
    const char* reason_after;
  } cases[] = {
      {"queued", "", Resume::kRequeue, "queued", "printing", ""},
      {"rendering", "", Resume::kRequeue, "rendering", "printing", ""},
      {"printing", "", Resume::kRequeue, "printing", "printing", ""},
      {"retrying", "x", Resume::kRequeue, "retrying", "printing", "x"},
      {"submitting", "", Resume::kSettled, "unconfirmed", "unconfirmed",
       "Interrupted printing; review before reprinting"},
      {"submitted", "", Resume::kPrinted, "submitted", "printing", ""},
      {"completed", "", Resume::kPrinted, "completed", "printing", ""},
      {"held", "Printer queue paused", Resume::kSettled, "held", "held", "Printer queue paused"},
      {"cancelled", "Cancelled by staff", Resume::kSettled, "cancelled", "cancelled", "Cancelled by staff"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = fmt::format("job{}", n++);
    AddReceiptJob(id, "p1", clock_.Now());
    Exec("UPDATE receipt_jobs SET status = 'printing' WHERE id = ?", id);
    // Written after the spooler row, so the case's ledger status and reason are what Recover
    // finds.
    SetLedger(id, "status = ?, reason = ?", c.ledger, c.reason);
    EXPECT_EQ(activity_->Recover(ctx_, id), c.resume) << c.ledger;
    const LedgerRow row = Ledger(id);
    EXPECT_EQ(row.status, c.ledger_after) << c.ledger;
    EXPECT_EQ(row.reason, c.reason_after) << c.ledger;
    EXPECT_EQ(SpoolerStatus(id), c.spooler_after) << c.ledger;
  }
  // With no ledger row there is nothing to judge by, and the caller is told to leave the job as it
  // is.
  EXPECT_EQ(activity_->Recover(ctx_, "missing"), Resume::kLeave);

  // Caught during the hand-over, the job is looked for under its name in its
  // printer's queue: found, it was handed over; a search that fails finds
  // nothing, and staff review the job.
  driver_->found_jobs["Quarn-found"] = FoundJob{.ref = "ref-9"};
  driver_->found_jobs["Quarn-unasked"] = Fail("scheduler unreachable");
  for (const char* id : {"found", "unasked"}) {
    AddReceiptJob(id, "p1", clock_.Now());
    Exec("UPDATE receipt_jobs SET status = 'printing' WHERE id = ?", id);
    // The address tells the search which queue to look in.
    SetLedger(id, "status = 'submitting', printer_address = 'Front_Queue'");
  }
  // The reference found is stored with the row, because Monitor can ask the driver about a
  // submitted job only when it has one.
  EXPECT_EQ(activity_->Recover(ctx_, "found"), Resume::kPrinted);
  const LedgerRow found = Ledger("found");
  EXPECT_EQ(found.status, "submitted");
  EXPECT_EQ(found.os_ref, "ref-9");
  EXPECT_EQ(found.submission_confirmed, 1);
  EXPECT_EQ(activity_->Recover(ctx_, "unasked"), Resume::kSettled);
  EXPECT_EQ(Ledger("unasked").reason, "Interrupted printing; review before reprinting");
  // Only these two searches matter here; the list may hold other calls, in any order.
  EXPECT_THAT(driver_->Controls(), ::testing::IsSupersetOf({"find Quarn-found", "find Quarn-unasked"}));

  // One the scheduler still waits on for its document was cut before it
  // could print: withdrawn there, it goes again; when the scheduler refuses
  // to withdraw it, staff review it.
  driver_->found_jobs["Quarn-cut"] = FoundJob{.ref = "ref-5", .incoming = true};
  AddReceiptJob("cut", "p1", clock_.Now());
  Exec("UPDATE receipt_jobs SET status = 'printing' WHERE id = ?", std::string("cut"));
  SetLedger("cut", "status = 'submitting', printer_address = 'Front_Queue'");
  // The half-received job has to be withdrawn before this one is queued again, or both could
  // print.
  EXPECT_EQ(activity_->Recover(ctx_, "cut"), Resume::kRequeue);
  EXPECT_EQ(Ledger("cut").status, "queued");
  EXPECT_THAT(driver_->Controls(), ::testing::Contains("cancel ref-5"));

  driver_->found_jobs["Quarn-stuck"] = FoundJob{.ref = "ref-6", .incoming = true};
  // The error stays set in the driver from here on, so this case has to come after the one whose
  // withdrawal succeeds.
  driver_->cancel_error = Error("scheduler refused");
  AddReceiptJob("stuck", "p1", clock_.Now());
  Exec("UPDATE receipt_jobs SET status = 'printing' WHERE id = ?", std::string("stuck"));
  SetLedger("stuck", "status = 'submitting', printer_address = 'Front_Queue'");
  EXPECT_EQ(activity_->Recover(ctx_, "stuck"), Resume::kSettled);
  EXPECT_EQ(Ledger("stuck").status, "unconfirmed");
  EXPECT_EQ(Ledger("stuck").reason, "Interrupted printing; review before reprinting");
}

// A printer can be named by its local or its backend ID. The pause is stored under the local one,
// p1, whichever was used, so pausing as srv-1 and resuming as p1 act on the same entry.
TEST_F(ControlsTest, PauseIsKeptUnderTheLocalIDAndReleaseWaitsForResume) {
  ASSERT_TRUE(activity_->Pause(ctx_, "srv-1", true));
  EXPECT_THAT(Column("SELECT printer_id || '=' || paused FROM print_queue_controls"), ElementsAre("p1=1"));
  EXPECT_TRUE(activity_->Paused(ctx_, "p1"));
  EXPECT_TRUE(activity_->Paused(ctx_, "srv-1"));
  EXPECT_FALSE(activity_->Paused(ctx_, "p2"));

  Job("r1", "queued", "srv-1");
  EXPECT_FALSE(activity_->CanProcess(ctx_, "r1", "receipt", "srv-1", clock_.Now(), false));
  EXPECT_EQ(Ledger("r1").reason, "Printer queue paused");
  EXPECT_EQ(Message(activity_->Release(ctx_, "r1")), "resume this printer before releasing a job");

  ASSERT_TRUE(activity_->Pause(ctx_, "p1", false));
  EXPECT_FALSE(activity_->Paused(ctx_, "srv-1"));
  EXPECT_EQ(Ledger("r1").status, "held") << "resuming releases nothing";
  ASSERT_TRUE(activity_->Release(ctx_, "r1"));
  EXPECT_EQ(Ledger("r1").status, "retrying");
  // The first release moved the job to retrying, so a repeated one is refused instead of
  // scheduling it again.
  EXPECT_EQ(Message(activity_->Release(ctx_, "r1")), "only held work can be released");

  // An entry reads action, job, printer; a printer action has no job, hence the two spaces.
  // Pausing records the local ID, while the release keeps the name the job itself carries. The two
  // refused releases are not recorded.
  EXPECT_THAT(Audits(), ElementsAre("pause_printer  p1", "resume_printer  p1", "release r1 srv-1"));
  EXPECT_THAT(Column("SELECT actor FROM print_queue_actions LIMIT 1"),
              ElementsAre(R"({"store_id":"S1","device_id":"D1","staff_id":"U7","staff_name":"Ada Obi",)"
                          R"("source":"local"})"));
}

// A job with an OS reference is already in the operating system's queue, so Release resumes it
// there and returns it to submitted. Sending it to retrying would hand it over a second time. If
// the resume fails, the row stays held and staff can try again.
TEST_F(ControlsTest, ReleasingAJobHeldInTheOSQueueResumesItThere) {
  Job("r1", "held");
  SetLedger("r1", "os_ref = 'ref-1', printer_address = 'Front_Queue', completion_source = 'os'");
  driver_->resume_error = Error("lp: not allowed");
  EXPECT_EQ(Message(activity_->Release(ctx_, "r1")), "OS resume could not be confirmed");
  EXPECT_EQ(Ledger("r1").status, "held");

  driver_->resume_error.reset();
  ASSERT_TRUE(activity_->Release(ctx_, "r1"));
  const LedgerRow row = Ledger("r1");
  EXPECT_EQ(row.status, "submitted");
  EXPECT_EQ(row.reason, "Staff released OS-held job");
  EXPECT_EQ(row.completion_source, "");
  // The window matters here too: without it, Monitor would find an old station ticket submitted
  // again and hold it once more.
  EXPECT_EQ(row.reviewed_until, Text(clock_.Now() + 30min));
  // Both attempts reached the driver, but only the successful one is recorded as a staff action.
  EXPECT_THAT(driver_->Controls(), ElementsAre("resume ref-1", "resume ref-1"));
  EXPECT_THAT(Audits(), ElementsAre("release_os r1 p1"));

  // The row still has its reference, but this driver cannot resume a job, so staff are sent to the
  // OS queue.
  LedgerUnderTest basic(*db_, std::make_shared<FakeBasicDriver>(), nullptr, clock_);
  SetLedger("r1", "status = 'held'");
  EXPECT_EQ(Message(basic.Release(ctx_, "r1")), "resume this job in the OS print queue");
}

// Work still waiting without a reference is cancelled in the ledger and its spooler. With a
// reference the driver must accept the cancellation first; if it fails, the row is unchanged. A
// submitted job without a reference cannot be named to the OS, and a completed one is refused
// outright.
TEST_F(ControlsTest, CancelEndsAJobHereOrInTheOSQueue) {
  struct Case {
    const char* status;
    const char* ref;
    bool cancel_fails;
    const char* error;
    const char* status_after;
    const char* reason_after;
    const char* source_after;
  } cases[] = {
      {"queued", "", false, "", "cancelled", "Cancelled by staff", ""},
      {"held", "", false, "", "cancelled", "Cancelled by staff", ""},
      {"retrying", "", false, "", "cancelled", "Cancelled by staff", ""},
      {"held", "ref-h", false, "", "cancelled", "OS accepted cancellation; paper already printed cannot be recalled",
       "os"},
      {"submitted", "ref-s", false, "", "cancelled",
       "OS accepted cancellation; paper already printed cannot be recalled", "os"},
      {"unconfirmed", "ref-u", false, "", "cancelled",
       "OS accepted cancellation; paper already printed cannot be recalled", "os"},
      {"processing", "ref-p", true, "OS cancellation could not be confirmed; check the printer queue", "processing",
       "", ""},
      {"submitted", "", false, "OS job cannot be identified; open the operating system print queue", "submitted", "",
       ""},
      {"completed", "ref-c", false, "job is already completed", "completed", "", ""},
  };
  int n = 0;
  int audits = 0;
  for (const auto& c : cases) {
    const std::string id = fmt::format("job{}", n++);
    Job(id, c.status);
    SetLedger(id, "os_ref = ?, printer_address = 'Front_Queue'", c.ref);
    driver_->cancel_error = c.cancel_fails ? std::optional<Error>(Error("cancel failed")) : std::nullopt;
    EXPECT_EQ(Message(activity_->Cancel(ctx_, id)), c.error) << id;
    const LedgerRow row = Ledger(id);
    EXPECT_EQ(row.status, c.status_after) << id;
    EXPECT_EQ(row.reason, c.reason_after) << id;
    EXPECT_EQ(row.completion_source, c.source_after) << id;
    // Only a cancellation that succeeded is recorded, which makes six of the nine cases.
    if (std::string(c.error).empty()) ++audits;
  }
  EXPECT_EQ(SpoolerStatus("job0"), "cancelled") << "a waiting job is cancelled in its spooler";
  // ref-p is listed because it was tried, though it failed. ref-c is absent: a completed job is
  // turned down before the driver is asked.
  EXPECT_THAT(driver_->Controls(), ElementsAre("cancel ref-h", "cancel ref-s", "cancel ref-u", "cancel ref-p"));
  EXPECT_EQ(Audits().size(), static_cast<std::size_t>(audits));
  EXPECT_EQ(Audits()[0], "cancel job0 p1");

  // Here the reference exists but the driver cannot cancel by it, and the answer is the same as
  // for a job without one.
  LedgerUnderTest basic(*db_, std::make_shared<FakeBasicDriver>(), nullptr, clock_);
  Job("untracked", "submitted");
  SetLedger("untracked", "os_ref = 'ref-x'");
  EXPECT_EQ(Message(basic.Cancel(ctx_, "untracked")),
            "OS job cannot be identified; open the operating system print queue");
}

// The outcome's State tells the caller whether the job is out of the way. A job held in the OS
// queue is reported as "submitted", although its row says held, because it has already been handed
// over and may still print.
TEST_F(ControlsTest, CancelUnsubmittedLeavesWhatTheOSQueueHolds) {
  Job("os-held", "held");
  SetLedger("os-held", "os_ref = 'ref-1'");
  Job("waiting", "retrying");
  Job("done", "completed");

  CancelOutcome held = activity_->CancelUnsubmitted(ctx_, "os-held", "rerouted");
  EXPECT_EQ(held.State, "submitted");
  // Err is true on success. Declining to cancel is no failure; the caller has to read State to
  // learn that the job was left alone.
  EXPECT_TRUE(held.Err);
  EXPECT_EQ(Ledger("os-held").status, "held");

  CancelOutcome waiting = activity_->CancelUnsubmitted(ctx_, "waiting", "Rerouted to another till");
  EXPECT_EQ(waiting.State, "cancelled");
  EXPECT_TRUE(waiting.Err);
  EXPECT_EQ(Ledger("waiting").reason, "Rerouted to another till");
  EXPECT_EQ(SpoolerStatus("waiting"), "cancelled");

  EXPECT_EQ(activity_->CancelUnsubmitted(ctx_, "done", "x").State, "completed");
  // An unknown job is a failure, with an empty State that no existing job would show.
  CancelOutcome missing = activity_->CancelUnsubmitted(ctx_, "missing", "x");
  EXPECT_EQ(missing.State, "");
  EXPECT_FALSE(missing.Err);
  EXPECT_THAT(Audits(), ElementsAre("cancel_rerouted waiting p1"));
}

// The calls go from narrow to wide, and each counts only what the earlier ones left: one label on
// p1, then the two receipt jobs of p1, then r-p2 and l-p2 across all printers. Jobs that are
// submitted or have an OS reference survive all three.
TEST_F(ControlsTest, CancelWaitingCancelsOnlyWorkStillWaitingHere) {
  Job("r-p1", "queued", "p1");
  Job("r-backend", "held", "srv-1");
  Job("r-p2", "retrying", "p2");
  Job("r-sent", "submitted", "p1");
  Job("r-os-held", "held", "p1");
  SetLedger("r-os-held", "os_ref = 'ref-1'");
  AddLabelJob("l-p1", "p1", clock_.Now());
  AddLabelJob("l-p2", "p2", clock_.Now());
  // Its status is one that would otherwise be cancelled, so only its queue can be what spares it.
  Exec("INSERT INTO print_activity (job_id, queue, kind, printer_id, status, created_at, updated_at) "
       "VALUES ('ext', 'external', 'test', 'p1', 'queued', '2025-01-01 00:00:00', '2025-01-01 00:00:00')");

  CancelWaitingOutcome labels = activity_->CancelWaiting(ctx_, "p1", "label");
  EXPECT_TRUE(labels.Err);
  EXPECT_EQ(labels.Count, 1);
  EXPECT_EQ(Ledger("l-p1").status, "cancelled");
  EXPECT_EQ(Ledger("r-p1").status, "queued") << "receipt jobs are left alone";

  CancelWaitingOutcome p1 = activity_->CancelWaiting(ctx_, "p1", "");
  EXPECT_EQ(p1.Count, 2) << "the printer's jobs under its local and its backend ID";
  EXPECT_EQ(Ledger("r-backend").status, "cancelled");
  EXPECT_EQ(Ledger("r-backend").reason, "Waiting work cancelled by staff");
  EXPECT_EQ(Ledger("r-p2").status, "retrying");

  // An empty printer means every printer, and an empty queue name both spoolers.
  CancelWaitingOutcome all = activity_->CancelWaiting(ctx_, "", "");
  EXPECT_EQ(all.Count, 2);
  EXPECT_EQ(Ledger("l-p2").status, "cancelled");
  EXPECT_EQ(Ledger("r-sent").status, "submitted");
  EXPECT_EQ(Ledger("r-os-held").status, "held");
  EXPECT_EQ(Ledger("ext").status, "queued") << "one-shot output is never touched";
  // One entry is written for each call, not for each job cancelled; the last has no printer
  // because it covered all of them.
  EXPECT_THAT(Audits(), ElementsAre("cancel_waiting  p1", "cancel_waiting  p1", "cancel_waiting  "));
}

// Only the retry time in the spooler row moves; the job must already be waiting for a retry. A
// queued job needs no hurrying, and a held one has to be released instead.
TEST_F(ControlsTest, RetryWaitingMakesAWaitingRetryDueNow) {
  Job("queued", "queued");
  Job("held", "held");
  Job("waiting", "retrying");
  Exec("UPDATE receipt_jobs SET status = 'retrying', next_retry_at = ? WHERE id = 'waiting'",
       Text(clock_.Now() + 10min));
  // Read after the spooler row was changed above, so that only what RetryWaiting does can make a
  // difference.
  const std::int64_t revision = Ledger("waiting").revision;
  // Its status alone would qualify, so the refusal below must come from its queue: no spooler row
  // exists whose retry time could be moved.
  Exec("INSERT INTO print_activity (job_id, queue, kind, status, created_at, updated_at) "
       "VALUES ('ext', 'external', 'test', 'retrying', '2025-01-01 00:00:00', '2025-01-01 00:00:00')");

  EXPECT_EQ(Message(activity_->RetryWaiting(ctx_, "queued")), "only waiting retries can be expedited");
  EXPECT_EQ(Message(activity_->RetryWaiting(ctx_, "held")), "only waiting retries can be expedited");
  EXPECT_EQ(Message(activity_->RetryWaiting(ctx_, "ext")), "one-shot output cannot be retried automatically");
  ASSERT_TRUE(activity_->RetryWaiting(ctx_, "waiting"));
  EXPECT_THAT(Column("SELECT next_retry_at FROM receipt_jobs WHERE id = 'waiting'"), ElementsAre(Text(clock_.Now())));
  EXPECT_EQ(Ledger("waiting").revision, revision) << "moving the retry time is not reported";
  EXPECT_THAT(Audits(), ElementsAre("retry_now waiting p1"));
}

}  // namespace
}  // namespace qb::print::testing
