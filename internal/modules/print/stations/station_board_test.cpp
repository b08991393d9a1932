/*
 * Exercises the board in two ways: directly without a bus, for merging, labels and the batch
 * limit, and on a running in-memory bus, for its reactions to events and the notices it sends. The
 * bus tests publish an event, call Notices to wait until it has been handled and collect the
 * announced keys, then compare the rows. Checking rows before that wait would race with the bus
 * worker. Time comes from a fixture field that tests step by hand.
 */
#include "internal/modules/print/stations/station_board.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "internal/events/in_memory_bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/jobs/receipt_spooler.h"

namespace qb::print {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// The receipt spooler's outcome event as the board reads it.
ReceiptJobEvent JobOutcome(std::string key, std::string error) {
  return {.IdempotencyKey = std::move(key), .Error = std::move(error)};
}

StationRow Local(std::string station, std::string state, std::string key = "") {
  return {.StationID = std::move(station), .State = std::move(state), .LocalKey = std::move(key)};
}

StationRow Remote(std::string station, std::string state, std::string job = "") {
  return {.StationID = std::move(station), .Remote = true, .State = std::move(state),
          .CloudJobID = std::move(job)};
}

// The item has no idempotency key, so it matches rows by job ID alone.
FailoverItem Failover(std::string job, std::string state, bool printerProblem = false) {
  FailoverItem item;
  item.JobID = std::move(job);
  item.State = std::move(state);
  item.PrinterProblem = printerProblem;
  return item;
}

// A board on a stepped clock, without a bus unless a test adds one.
class StationBoardTest : public ::testing::Test {
 protected:
  std::shared_ptr<StationBoard> NewBoard(std::shared_ptr<events::Bus> bus = nullptr) {
    // Built directly rather than with NewStationBoard, which uses the wall clock. The clock reads
    // the fixture's field through this, so the board must not be used after the fixture is gone.
    return std::make_shared<StationBoard>(std::move(bus), [this] { return now_; });
  }
  // On a bus the worker reads this while handling backend updates, so step it only after Notices
  // has returned.
  std::chrono::system_clock::time_point now_{std::chrono::sys_days{2026y / 5 / 1}};
};

TEST(StationRowTest, LabelsAndRowsThatNeedStaff) {
  struct Case {
    std::string state, detail, label;
    bool bad;
  };
  // "Waiting" is the shortest detail that flags a rerouted row and "Wait" just misses it. A state
  // of the caller's own is its own label and is not flagged.
  const Case cases[] = {
      {"queued", "", "Queued", false},
      {"sent", "", "Sent", false},
      {"confirmed", "", "Confirmed", false},
      {"retrying", "", "Printer problem", true},
      {"rerouted", "Waiting for you to print it here", "Rerouted", true},
      {"rerouted", "Waiting", "Rerouted", true},
      {"rerouted", "Wait", "Rerouted", false},
      {"rerouted", "Printing a duplicate here", "Rerouted", false},
      {"printed", "", "Submitted to printer", false},
      {"failed", "", "Failed", true},
      {"held at bar", "", "held at bar", false},
  };
  for (const Case& c : cases) {
    const StationRow row{.State = c.state, .Detail = c.detail};
    EXPECT_EQ(row.Label(), c.label) << c.state;
    EXPECT_EQ(row.Bad(), c.bad) << c.state << " " << c.detail;
  }
}

TEST_F(StationBoardTest, MergesRankStatesAndFillFields) {
  struct Case {
    StationRow before, incoming;
    StationRow want;
  };
  // In order: "confirmed" (1) cannot undo "printed" (3); "failed" ties with "printed" and wins,
  // bringing its detail; a caller's own state ties with "queued" at 0, and its empty detail clears
  // "x"; empty incoming fields keep the host, key and job; filled ones replace them; and a changed
  // relay flag replaces the whole row, although "queued" ranks below "printed".
  const Case cases[] = {
      {Remote("s", "printed"), Remote("s", "confirmed"), Remote("s", "printed")},
      {Local("s", "printed"), {.StationID = "s", .State = "failed", .Detail = "jam"},
       {.StationID = "s", .State = "failed", .Detail = "jam"}},
      {{.StationID = "s", .State = "queued", .Detail = "x"}, Local("s", "my own"), Local("s", "my own")},
      {{.StationID = "s", .Remote = true, .HostName = "Bar till", .State = "sent", .LocalKey = "k", .CloudJobID = "j"},
       Remote("s", "confirmed"),
       {.StationID = "s", .Remote = true, .HostName = "Bar till", .State = "confirmed", .LocalKey = "k", .CloudJobID = "j"}},
      {Remote("s", "sent", "j1"), {.StationID = "s", .Remote = true, .HostName = "H", .State = "sent", .LocalKey = "k", .CloudJobID = "j2"},
       {.StationID = "s", .Remote = true, .HostName = "H", .State = "sent", .LocalKey = "k", .CloudJobID = "j2"}},
      {Remote("s", "printed", "j1"), Local("s", "queued", "k"), Local("s", "queued", "k")},
  };
  for (const Case& c : cases) {
    auto board = NewBoard();
    // The second station is not in the merge and must keep its place and content.
    board->Track("sale", {c.before, Local("other", "queued")});
    board->Merge("sale", {c.incoming});
    EXPECT_THAT(board->Rows("sale"), ElementsAre(c.want, Local("other", "queued")))
        << c.before.State << " <- " << c.incoming.State;
  }

  auto board = NewBoard();
  // Merging under an unknown key creates the batch; the later station goes to its end.
  board->Merge("new", {Local("a", "queued"), Local("b", "queued")});
  board->Merge("new", {Local("c", "queued")});
  std::vector<std::string> stations;
  for (const StationRow& row : board->Rows("new")) stations.push_back(row.StationID);
  EXPECT_THAT(stations, ElementsAre("a", "b", "c"));
}

TEST_F(StationBoardTest, KeepsTwentyBatchesAndIgnoresAnEmptyKey) {
  auto board = NewBoard();
  board->Track("", {Local("a", "queued")});
  EXPECT_THAT(board->Rows(""), IsEmpty());
  // The 21st batch pushes out the first, so "sale-2" becomes the oldest one held.
  for (int i = 1; i <= 21; ++i) board->Track("sale-" + std::to_string(i), {Local("a", "queued")});
  EXPECT_THAT(board->Rows("sale-1"), IsEmpty());
  EXPECT_THAT(board->Rows("sale-2"), ElementsAre(Local("a", "queued")));
  EXPECT_THAT(board->Rows("sale-21"), ElementsAre(Local("a", "queued")));
  EXPECT_THAT(board->Rows("unknown"), IsEmpty());

  // Rows hands out a copy, so changing it must not reach the board.
  std::vector<StationRow> copy = board->Rows("sale-2");
  copy[0].State = "changed";
  EXPECT_EQ(board->Rows("sale-2")[0].State, "queued");
}

// Notices and events go through a real bus with one worker, so that they are
// handled in the order they were published.
class StationBoardBusTest : public StationBoardTest {
 protected:
  void SetUp() override {
    bus_ = events::NewInMemoryBus(1, 100, logging::Discard());
    // The topics are spelled out as strings in these tests, so a changed topic name makes them
    // fail.
    bus_->Subscribe("print.station_board.changed", [this](const Context&, const events::Event& e) {
      // Runs on the bus worker, so the fixture's mutex guards the keys and the barrier count that
      // the test thread reads.
      std::lock_guard lock(mu_);
      keys_.push_back(*e.As<std::string>());
      return Ok();
    });
    // The barrier goes round twice, so that notices published by the
    // handlers of earlier events are in the queue before its second round.
    bus_->Subscribe("test.barrier", [this](const Context& ctx, const events::Event&) {
      return bus_->Publish(ctx, {"test.barrier.again", {}});
    });
    bus_->Subscribe("test.barrier.again", [this](const Context&, const events::Event&) {
      std::lock_guard lock(mu_);
      ++barriers_;
      cv_.notify_all();
      return Ok();
    });
    ASSERT_TRUE(bus_->Start());
    board_ = NewBoard(bus_);
    board_->Start();
  }
  // A test may have stopped the board already; the second Stop then has no subscriptions left to
  // end.
  void TearDown() override {
    board_->Stop();
    bus_->Stop();
  }

  void Publish(std::string topic, std::any payload) {
    // A failed ASSERT leaves only this helper, so the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(bus_->Publish(Context::Background(), {std::move(topic), std::move(payload)}));
  }

  // The keys announced since the last call, once everything published before
  // it has been handled.
  std::vector<std::string> Notices() {
    // Published before the lock is taken, since the handlers need the same mutex to record what
    // they see.
    Publish("test.barrier", {});
    std::unique_lock lock(mu_);
    // Both counts run on through the whole test: the third call waits for the third completed
    // barrier.
    const int want = ++expected_;
    // The time limit turns a lost barrier into a failed test instead of a hang.
    EXPECT_TRUE(cv_.wait_for(lock, 10s, [&] { return barriers_ >= want; }));
    return std::exchange(keys_, {});
  }

  std::shared_ptr<events::InMemoryBus> bus_;
  std::shared_ptr<StationBoard> board_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> keys_;
  int barriers_ = 0;
  int expected_ = 0;
};

TEST_F(StationBoardBusTest, LocalOutcomesOfReceiptJobs) {
  // Both rows have the key "k1", but only the local one may follow receipt job events.
  board_->Track("sale", {Local("grill", "queued", "k1"), Remote("bar", "sent", "k1")});
  // A merge without rows changes nothing and is still announced, hence two notices.
  board_->Merge("sale", {});
  EXPECT_THAT(Notices(), ElementsAre("sale", "sale"));

  Publish("receipt.job.retrying", JobOutcome("k1", "paper out"));
  EXPECT_THAT(Notices(), ElementsAre("sale"));
  EXPECT_EQ(board_->Rows("sale")[0], (StationRow{.StationID = "grill", .State = "retrying", .Detail = "paper out", .LocalKey = "k1"}));
  EXPECT_EQ(board_->Rows("sale")[1].State, "sent");

  // The skipped job turns the row to "printed" with no detail, which gives the one notice. The
  // other four bring none: a failure after printing is refused, a second "printed" changes
  // nothing, an outcome without a key is ignored, and so is a payload of another type.
  Publish("receipt.job.skipped", JobOutcome("k1", "already printed"));
  Publish("receipt.job.failed", JobOutcome("k1", "jam"));
  Publish("receipt.job.printed", JobOutcome("k1", "ignored"));
  Publish("receipt.job.failed", JobOutcome("", "no key"));
  Publish("receipt.job.failed", std::string("k1"));
  EXPECT_THAT(Notices(), ElementsAre("sale"));
  EXPECT_EQ(board_->Rows("sale")[0].State, "printed");
  EXPECT_EQ(board_->Rows("sale")[0].Detail, "");
}

TEST_F(StationBoardBusTest, BackendUpdatesOfRelayedTickets) {
  struct Case {
    std::string from;
    CloudJob job;
    std::string state, detail;
  };
  // Each case gives the row's state, the backend job and the expected result. "dispatched" cannot
  // undo "printed", but "failed" can. An unknown status changes nothing, a failover state of
  // "none" counts as no failover, and a pending one overrides even "printed".
  const Case cases[] = {
      {"sent", {.ID = "j", .Status = "dispatched"}, "confirmed", ""},
      {"sent", {.ID = "j", .Status = "queued"}, "sent", ""},
      {"confirmed", {.ID = "j", .Status = "retrying"}, "retrying", ""},
      {"sent", {.ID = "j", .Status = "printed"}, "printed", ""},
      {"printed", {.ID = "j", .Status = "dispatched"}, "printed", ""},
      {"printed", {.ID = "j", .Status = "failed"}, "failed", ""},
      {"sent", {.ID = "j", .Status = "mystery"}, "sent", ""},
      {"printed", {.ID = "j", .Status = "printed", .FailoverState = "pending"}, "rerouted",
       "Waiting for you to print it here"},
      {"sent", {.ID = "j", .Status = "dispatched", .FailoverState = "none"}, "confirmed", ""},
      {"rerouted", {.ID = "j", .Status = "failed"}, "rerouted", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A job of its own each, as the board remembers recent updates.
    const std::string key = "sale-" + std::to_string(++n);
    CloudJob job = c.job;
    job.ID = key;
    // No failover is applied to these rows, so in the "rerouted" case it is the state alone that
    // holds off the backend's "failed".
    board_->Track(key, {Remote("bar", c.from, key)});
    Publish("connect.job.update", job);
    Notices();
    EXPECT_EQ(board_->Rows(key)[0].State, c.state) << c.from << " + " << c.job.Status;
    EXPECT_EQ(board_->Rows(key)[0].Detail, c.detail) << c.from << " + " << c.job.Status;
  }

  // Only relayed rows of that job, and nothing announced without a change.
  board_->Track("other", {Local("bar", "queued", "j"), Remote("bar2", "sent", "j2")});
  Notices();
  // The local row has "j" as its idempotency key, not as a job ID, and the relayed row belongs to
  // "j2", so neither matches. The second update has no ID and is dropped.
  Publish("connect.job.update", CloudJob{.ID = "j", .Status = "printed"});
  Publish("connect.job.update", CloudJob{.Status = "printed"});
  EXPECT_THAT(Notices(), IsEmpty());
}

TEST_F(StationBoardBusTest, RecentBackendUpdatesReachRowsTrackedLater) {
  // No row has this job yet, so the update is only remembered.
  Publish("connect.job.update", CloudJob{.ID = "early", .Status = "dispatched"});
  Notices();
  now_ += 500s;  // no later update has purged it
  board_->Track("sale", {Remote("bar", "sent", "early"), Local("grill", "queued")});
  EXPECT_EQ(board_->Rows("sale")[0].State, "confirmed");

  // This arrival purges "early", by now 500 s old. "stale" is itself 121 s old when "fresh"
  // arrives, one second over the window, and goes the same way.
  Publish("connect.job.update", CloudJob{.ID = "stale", .Status = "printed"});
  Notices();
  now_ += 121s;
  Publish("connect.job.update", CloudJob{.ID = "fresh", .Status = "printed"});
  Notices();
  // "grill" was local, so the changed flag replaces its row in place at index 1, while "pass" is
  // new and lands at index 2.
  board_->Merge("sale", {Remote("grill", "sent", "stale"), Remote("pass", "sent", "fresh")});
  const std::vector<StationRow> rows = board_->Rows("sale");
  EXPECT_EQ(rows[1].State, "sent");  // the grill row turned remote, its update purged
  EXPECT_EQ(rows[2].State, "printed");
}

TEST_F(StationBoardBusTest, FailoversOutrankOtherSources) {
  // Job "j1" is in both sales, so one failover has to change two batches. "k2" belongs to a local
  // row and "k3" to a relayed row without a job ID, for the key matching at the end.
  board_->Track("a", {Remote("bar", "sent", "j1"), Local("grill", "queued", "k2")});
  StationRow pass = Remote("pass", "sent");
  pass.LocalKey = "k3";
  board_->Track("b", {Remote("bar", "sent", "j1"), pass});
  Notices();

  board_->ApplyFailover(Failover("j1", "printing"));
  EXPECT_THAT(Notices(), UnorderedElementsAre("a", "b"));
  // With the rank at 2 from "printing", three later reports must fail: "pending" ranks 1, the
  // backend update is shut out by a rank above 0, and the merged "printed" is not taken over
  // although its state ranks higher.
  board_->ApplyFailover(Failover("j1", "pending"));
  Publish("connect.job.update", CloudJob{.ID = "j1", .Status = "printed"});
  board_->Merge("a", {Remote("bar", "printed")});
  EXPECT_THAT(Notices(), ElementsAre("a"));  // the merge's own notice
  EXPECT_EQ(board_->Rows("a")[0], (StationRow{.StationID = "bar", .Remote = true, .State = "rerouted",
                                              .Detail = "Printing a duplicate here", .CloudJobID = "j1"}));

  // Same rank, so it is applied: the printer problem turns "rerouted" into "retrying" in both
  // sales.
  Publish("print.failover.changed", Failover("j1", "printing", true));
  EXPECT_THAT(Notices(), UnorderedElementsAre("a", "b"));
  EXPECT_EQ(board_->Rows("b")[0].State, "retrying");
  Publish("print.failover.changed", Failover("j1", "failed"));
  Notices();
  EXPECT_EQ(board_->Rows("b")[0].Detail, "Duplicate did not print here either");

  // A row whose relay flag changes is replaced but keeps its failover rank.
  board_->Merge("a", {Local("bar", "queued", "k9")});
  // The merge before this one replaced the row and its state, as the relay flag changed. Here the
  // flag is the same, so the state check applies and the kept rank of 2 holds off "printed".
  board_->Merge("a", {Local("bar", "printed", "k9")});
  EXPECT_EQ(board_->Rows("a")[0].State, "queued");
  Notices();

  // The idempotency key matches relayed rows only; a job ID any row.
  FailoverItem byKey = Failover("", "dismissed");
  // The item has no job ID, which must not match "pass", whose job ID is empty too. "k2" finds
  // only a local row and changes nothing; "k3" finds the relayed row in "b", which gives the
  // single notice.
  byKey.IdempotencyKey = "k2";
  board_->ApplyFailover(byKey);
  byKey.IdempotencyKey = "k3";
  board_->ApplyFailover(byKey);
  EXPECT_THAT(Notices(), ElementsAre("b"));
  EXPECT_EQ(board_->Rows("a")[1].State, "queued");
  EXPECT_EQ(board_->Rows("b")[1].Detail, "Dismissed — not printed");
}

TEST_F(StationBoardBusTest, StopEndsTheSubscriptionsAndKeepsTheRows) {
  board_->Track("sale", {Local("grill", "queued", "k1")});
  Notices();
  board_->Stop();
  // The fixture's own subscription is still active, so a change to the row would show up as a
  // notice.
  Publish("receipt.job.printed", JobOutcome("k1", ""));
  EXPECT_THAT(Notices(), IsEmpty());
  EXPECT_EQ(board_->Rows("sale")[0].State, "queued");
}

}  // namespace
}  // namespace qb::print
