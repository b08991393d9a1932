// The job monitor: following accepted jobs in the operating system's queue.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "internal/modules/print/testing/ledger.h"

namespace qb::print::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks how a monitor pass turns the operating system's answers about accepted jobs into ledger
// states. Tests seed rows with Accepted, script the fake driver with Answer, run a pass and read
// the outcome through Ledger and the driver's recorded calls. The on_job_status hook runs inside a
// status query, so a test can move the clock, alter the ledger or prepare the next hold between
// the pass's question and its write. Rows and answers must be in place before the pass begins.
class MonitorTest : public ActivityTest {
 protected:
  void SetUp() override {
    ActivityTest::SetUp();
    AddPrinter("p1", "Front", "both");
  }
  // A job the operating system accepted `age` ago, last changed `changed` ago.
  void Accepted(const std::string& id, const std::string& status, const std::string& ref,
                std::chrono::seconds changed = 0s, std::chrono::seconds age = 60s,
                const std::string& payload = R"({"_print":{"store_id":"S1"}})") {
    // The row must exist before SetLedger can overwrite its state. The age sets the creation time,
    // which decides whether a station ticket is old; updated_at is what the limits for unreadable
    // and missing references count from.
    AddReceiptJob(id, "p1", clock_.Now() - age, payload);
    SetLedger(id, "status = ?, os_ref = ?, printer_address = 'Front_Queue', updated_at = ?", status, ref,
              Text(clock_.Now() - changed));
  }
  // A second answer for the same reference replaces the first. The map is shared with the driver's
  // own calls, hence the lock.
  void Answer(const std::string& ref, Result<std::string> state) {
    std::lock_guard lock(driver_->mu);
    driver_->job_states.insert_or_assign(ref, std::move(state));
  }
};

TEST_F(MonitorTest, APassTakesTheQueueStateOfEachAcceptedJob) {
  struct Case {
    const char* status;
    const char* ref;
    std::optional<Result<std::string>> answer;  // none: the driver is not asked
    // Probes both time limits: an unreadable reference is tolerated at 299 s and given up at 301
    // s, and a row without a reference stays at 60 s but becomes unconfirmed at 61 s.
    std::chrono::seconds changed;
    const char* status_after;
    const char* source_after;
    const char* reason_after;
  } cases[] = {
      {"submitted", "ref-a", std::string("completed"), 0s, "completed", "os", ""},
      {"submitted", "ref-b", std::string("processing"), 0s, "processing", "", ""},
      {"processing", "ref-c", std::string("submitted"), 0s, "submitted", "", ""},
      {"submitting", "ref-d", std::string("failed"), 0s, "failed", "", ""},
      {"submitted", "ref-e", std::string("cancelled"), 0s, "cancelled", "", ""},
      {"submitted", "ref-f", std::string("unconfirmed"), 0s, "unconfirmed", "",
       "The printer queue no longer shows the job; review before reprinting"},
      {"submitted", "ref-g", std::string("submitted"), 0s, "submitted", "", ""},
      {"submitted", "ref-h", std::string("pending-held"), 0s, "submitted", "", ""},
      {"submitted", "ref-i", Fail(Error("invalid print job reference")), 299s, "submitted", "", ""},
      {"submitted", "ref-j", Fail(Error("invalid print job reference")), 301s, "unconfirmed", "",
       "Job status could not be read for 5 minutes; review before reprinting"},
      {"submitted", "", std::nullopt, 60s, "submitted", "", ""},
      {"processing", "", std::nullopt, 61s, "unconfirmed", "", "No job-level confirmation available"},
      {"completed", "ref-z", std::nullopt, 0s, "completed", "", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = fmt::format("job{:02}", n++);
    Accepted(id, c.status, c.ref, c.changed);
    if (c.answer) Answer(c.ref, *c.answer);
  }
  // Taken after seeding, so the comparison below sees only what the pass itself added.
  std::map<std::string, std::int64_t> revisions;
  for (int i = 0; i < n; ++i) revisions[fmt::format("job{:02}", i)] = Ledger(fmt::format("job{:02}", i)).revision;

  ASSERT_TRUE(activity_->Monitor(ctx_));
  n = 0;
  for (const auto& c : cases) {
    const std::string id = fmt::format("job{:02}", n++);
    const LedgerRow row = Ledger(id);
    EXPECT_EQ(row.status, c.status_after) << id;
    EXPECT_EQ(row.completion_source, c.source_after) << id;
    EXPECT_EQ(row.reason, c.reason_after) << id;
    // A new status costs exactly one revision; merely looking at a row costs none. job06 is
    // submitted before and after, so its revision stays although checked_at moves.
    const bool changed = std::string(c.status) != c.status_after;
    EXPECT_EQ(row.revision, revisions[id] + (changed ? 1 : 0)) << id;
    // Rows without a reference and rows whose query failed are stamped too; only the completed one
    // keeps its initial time.
    const bool visited = std::string(c.status) != "completed";
    EXPECT_EQ(row.checked_at, visited ? Text(clock_.Now()) : "1970-01-01 00:00:00") << id;
  }
  // Of 13 rows, two have no reference and one is completed, which leaves 10 status queries. None
  // is a station ticket, so no hold adds to the count.
  std::vector<std::string> asked = driver_->Controls();
  EXPECT_EQ(asked.size(), 10u) << "only jobs with a reference are asked about, finished ones not at all";
}

TEST_F(MonitorTest, AnOldStationTicketStillWaitingInTheOSQueueIsHeldThere) {
  const std::string ticket = R"({"order_id":"A1","is_station_ticket":true})";
  Accepted("old", "submitted", "ref-old", 0s, 31min, ticket);
  Accepted("reviewed", "submitted", "ref-rev", 0s, 31min, ticket);
  // At 31 minutes the ticket is old enough to be held, but a review that is valid for another 10
  // minutes exempts it.
  SetLedger("reviewed", "reviewed_until = ?", Text(clock_.Now() + 10min));
  Accepted("young", "submitted", "ref-young", 0s, 29min, ticket);
  Accepted("printing", "submitted", "ref-printing", 0s, 31min, ticket);
  Accepted("refused", "submitted", "ref-refused", 0s, 31min, ticket);
  for (const char* ref : {"ref-old", "ref-rev", "ref-young", "ref-refused"}) Answer(ref, std::string("submitted"));
  Answer("ref-printing", std::string("processing"));
  driver_->hold_error.reset();

  // The refused hold fails; everything else succeeds.
  driver_->on_job_status = [this] {
    std::lock_guard lock(driver_->mu);
    // The driver has already recorded the query when the hook runs, so back() names the job being
    // asked about and the hold that follows meets this error. Other queries clear it, so the order
    // of the rows does not matter.
    driver_->hold_error = driver_->controls.back() == "status ref-refused"
                              ? std::optional<Error>(Error("not allowed"))
                              : std::nullopt;
  };
  ASSERT_TRUE(activity_->Monitor(ctx_));

  const LedgerRow held = Ledger("old");
  EXPECT_EQ(held.status, "held");
  EXPECT_EQ(held.reason, "Old station ticket held in OS queue for review");
  EXPECT_EQ(held.completion_source, "os");
  EXPECT_EQ(Ledger("reviewed").status, "submitted");
  EXPECT_EQ(Ledger("young").status, "submitted");
  EXPECT_EQ(Ledger("printing").status, "processing") << "paper is coming out: nothing to hold";
  // A refused hold must not be recorded as held, and it does not fail the pass either.
  EXPECT_EQ(Ledger("refused").status, "submitted");
  const auto controls = driver_->Controls();
  EXPECT_EQ(std::count(controls.begin(), controls.end(), "hold ref-old"), 1);
  EXPECT_EQ(std::count(controls.begin(), controls.end(), "hold ref-refused"), 1);
  EXPECT_EQ(std::count(controls.begin(), controls.end(), "hold ref-rev"), 0);
}

TEST_F(MonitorTest, AStatusThatCannotBeStoredIsLoggedAndLeftForTheNextPass) {
  Accepted("r1", "processing", "", 61s);
  // Installed after seeding, because the trigger would also abort SetLedger's own write of the
  // status. Updates that leave the status column out still go through.
  Exec("CREATE TRIGGER locked BEFORE UPDATE OF status ON print_activity BEGIN SELECT RAISE(ABORT, 'ledger locked'); END");
  ASSERT_TRUE(activity_->Monitor(ctx_));
  EXPECT_EQ(Ledger("r1").status, "processing");
  EXPECT_THAT(log_.WithMessage("print job status not recorded"),
              ElementsAre(AllOf(HasSubstr(R"("job_id":"r1")"), HasSubstr("ledger locked"))));
}

TEST_F(MonitorTest, AChangeMadeWhileTheQueueWasAskedWins) {
  Accepted("r1", "submitted", "ref-1");
  Answer("ref-1", std::string("completed"));
  // Plays a cancellation that lands between the pass's read and its write. It raises the revision
  // as other ledger changes do; the late "completed" must not replace it.
  driver_->on_job_status = [this] { Exec("UPDATE print_activity SET status = 'cancelled', revision = revision + 1"); };
  ASSERT_TRUE(activity_->Monitor(ctx_));
  EXPECT_EQ(Ledger("r1").status, "cancelled");
}

TEST_F(MonitorTest, APassStopsAtItsBudgetAndTheNextStartsWithTheRowsNotSeen) {
  for (const char* id : {"a", "b", "c"}) {
    Accepted(id, "submitted", std::string("ref-") + id);
    Answer(std::string("ref-") + id, std::string("submitted"));
  }
  // Each query takes 6 s: the third row is past the 10 s budget.
  driver_->on_job_status = [this] { clock_.Advance(6s); };
  auto first = activity_->Monitor(ctx_);
  ASSERT_FALSE(first);
  EXPECT_TRUE(Is(first.error(), ErrDeadlineExceeded));
  // The query for b starts at 6 s, inside the budget, and ends at 12 s, so c is never asked about.
  EXPECT_THAT(driver_->Controls(), ElementsAre("status ref-a", "status ref-b"));
  EXPECT_EQ(Ledger("c").checked_at, "1970-01-01 00:00:00");

  auto second = activity_->Monitor(ctx_);
  ASSERT_FALSE(second);
  // The log covers both passes. The second takes c first, which was never checked, then a, checked
  // longest ago, and runs out of time before b.
  EXPECT_THAT(driver_->Controls(), ElementsAre("status ref-a", "status ref-b", "status ref-c", "status ref-a"));
}

TEST_F(MonitorTest, StartRunsAPassEvery15SecondsUntilItsContextEnds) {
  Accepted("first", "submitted", "ref-1", 0s, 120s);
  Accepted("second", "submitted", "ref-2", 0s, 60s);
  Answer("ref-1", std::string("completed"));
  // Asked about the second job, the pass is done with the first.
  std::promise<void> first_done;
  // A plain int is enough because the test reads it only after Stop. Comparing with exactly 2 also
  // keeps the promise from being set twice, which would throw.
  int calls = 0;
  driver_->on_job_status = [&] {
    if (++calls == 2) first_done.set_value();
  };
  auto [ctx, cancel] = WithCancel(ctx_);
  activity_->Start(ctx);
  // Time advanced before the ticker exists would not count towards its first tick.
  ASSERT_TRUE(clock_.BlockUntil(WithTimeout(ctx_, 10s).first, 1));  // the monitor's ticker is armed
  clock_.Advance(14s);
  // No pass runs at Start itself or before the full 15 s.
  EXPECT_EQ(Ledger("first").status, "submitted");
  clock_.Advance(1s);
  ASSERT_EQ(first_done.get_future().wait_for(10s), std::future_status::ready);
  cancel();
  activity_->Stop();
  EXPECT_EQ(Ledger("first").status, "completed");
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qb::print::testing
