/*
 * Exercises VoidManager against the fixture's database, clock, tabs and printer. A typical test
 * saves records, builds a manager that loads them, feeds it wires through ApplyWire and then
 * checks the record, the receipt jobs, the tracked events, the log or the change count. Records
 * are saved before the manager is restored, because that is when it reads them. The later tests
 * cover the folding of duplicates during Restore, slips that must print once despite retries and
 * restarts, and several threads working at the same time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "internal/modules/checkout/testing/void_manager_fixture.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Amount and currency are fixed, so legs that agree in id, method and status are equal, which the
// equal-wire test relies on.
TillRefund Leg(std::string payment, std::string method, std::string status) {
  return {.PaymentID = std::move(payment), .Method = std::move(method), .Amount = "10.00", .Currency = "NGN",
          .Status = std::move(status)};
}

class VoidApplyTest : public testing::VoidManagerTest {
 protected:
  // A void this till sent and the backend knows.
  void Sent(const std::string& crid, const std::string& void_id, std::string kind = "order") {
    // The record starts as approved, rank 2: a pending_approval wire is dropped, while approved or
    // completed gets through. The order id is derived, so "c" has order "o-c".
    Save({.ClientRequestID = crid, .VoidID = void_id, .Kind = std::move(kind), .StoreID = "s-1", .OrderID = "o-" + crid,
          .Phase = "synced", .Status = "approved", .RequestedEmail = "ada@example.com",
          .Target = {.AnalyticsActor = {.UserID = "7", .StoreID = "s-1"}}, .CreatedAt = clock_.Now()});
  }
  std::unique_ptr<VoidManager> Restored() {
    // Restores without starting the loop, so slips are retried just when a test calls SyncOnce.
    auto m = Manager(Deps());
    EXPECT_TRUE(m->Restore(ctx_));
    return m;
  }
  void ParkTab(const std::string& id, const std::string& kitchen_ref) {
    DraftTab tab{.ID = id, .Label = "Tab 1", .CreatedAt = clock_.Now()};
    tab.Snapshot.StationReference = kitchen_ref;
    // Saved through a repo of its own and then reloaded, so that tabs_ holds the tab both in
    // memory and in the store.
    ASSERT_TRUE(DraftTabRepo(db_, logging::Discard()).Save(ctx_, tab));
    ASSERT_TRUE(tabs_->LoadFromStore(ctx_));
  }
  // Counts stored jobs, not submissions: a repeat under the same idempotency key does not raise
  // it.
  std::int64_t Jobs() { return Count("SELECT COUNT(*) FROM receipt_jobs"); }
};

TEST_F(VoidApplyTest, StatusesMoveForwardOnlyAndFinalOnesStay) {
  struct Case {
    const char* name;
    std::vector<const char*> statuses;
    const char* want;
  };
  // Each record begins as approved. In the first case pending_approval (1) is below 2 and dropped,
  // approved ties and is taken, and completed (3) moves it on.
  const Case cases[] = {
      {"upwards", {"pending_approval", "approved", "completed"}, "completed"},
      {"a late approval after completion", {"completed", "approved"}, "completed"},
      {"rejected is never replaced", {"rejected", "completed", "failed"}, "rejected"},
      {"an unknown status ranks lowest", {"approved", "archived"}, "approved"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) Sent("c" + std::to_string(i), "v" + std::to_string(i));
  auto m = Restored();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    for (const char* status : cases[i].statuses) m->ApplyWire({.ID = "v" + std::to_string(i), .Status = status}, false);
    EXPECT_EQ(m->Record("c" + std::to_string(i))->Status, cases[i].want) << cases[i].name;
  }
  // The same final status refreshes the description.
  m->ApplyWire({.ID = "v2", .Status = "rejected", .DecisionNote = "duplicate"}, false);
  // v2 was left rejected by the third case, so this wire has the same final status and just its
  // note is new.
  EXPECT_EQ(m->Record("c2")->Wire->DecisionNote, "duplicate");
}

TEST_F(VoidApplyTest, ReturnedLegsStayReturnedAndAnEqualWireChangesNothing) {
  Sent("c", "v");
  auto m = Restored();
  m->ApplyWire({.ID = "v", .Status = "completed", .TillRefunds = {Leg("1", "cash", "returned"), Leg("2", "card", "required")}},
               false);
  // Leg 1 falls back to required here. The stored returned leg is put in its place, which makes
  // the merged wire equal to the first one.
  m->ApplyWire({.ID = "v", .Status = "completed", .TillRefunds = {Leg("1", "cash", "required"), Leg("2", "card", "required")}},
               false);
  auto record = m->Record("c");
  EXPECT_EQ(record->Wire->TillRefunds[0].Status, "returned");
  EXPECT_EQ(record->Wire->TillRefunds[1].Status, "required");
  EXPECT_EQ(Jobs(), 1);

  // Taken before the repeat, so that an extra announcement or log line would show.
  const std::size_t changes = Changes();
  const std::size_t lines = log_.Lines().size();
  // Moves time on, so that a rewritten UpdatedAt would differ from the one read earlier.
  clock_.Advance(1min);
  m->ApplyWire({.ID = "v", .Status = "completed", .TillRefunds = {Leg("1", "cash", "returned"), Leg("2", "card", "required")}},
               false);
  EXPECT_EQ(Changes(), changes);
  EXPECT_EQ(log_.Lines().size(), lines);
  EXPECT_EQ(m->Record("c")->UpdatedAt, record->UpdatedAt);
  EXPECT_EQ(Jobs(), 1);
}

TEST_F(VoidApplyTest, AdoptsOnlyVoidsThatNeedThisTill) {
  ParkTab("tab-3-1", "K-1");
  struct Case {
    const char* name;
    VoidWire wire;
    bool listed;
    const char* kind;  // nullptr: not adopted
    const char* tab;
  };
  // The third and fourth cases differ just in RequestedDevice, and neither is listed, so the
  // device decides. The last case carries the parked tab's reference too, but its order id makes
  // it an order with no tab.
  const Case cases[] = {
      {"settled", {.ID = "a1", .Status = "completed"}, true, nullptr, ""},
      {"a leg to hand back", {.ID = "a2", .Status = "completed", .TillRefunds = {Leg("1", "cash", "required")}}, true,
       "order", ""},
      {"another till's request", {.ID = "a3", .Status = "pending_approval", .RequestedDevice = "dev-2"}, false, nullptr,
       ""},
      {"this till's request", {.ID = "a4", .Status = "pending_approval", .RequestedDevice = "dev-1"}, false, "order", ""},
      {"a tab by its kitchen reference", {.ID = "a5", .ClientRef = "K-1", .Status = "approved"}, true, "tab", "tab-3-1"},
      {"a tab nobody parked", {.ID = "a6", .ClientRef = "K-9", .Status = "approved"}, true, "tab", ""},
      {"an order with a kitchen reference", {.ID = "a7", .OrderID = "o-7", .ClientRef = "K-1", .Status = "approved"},
       true, "order", ""},
  };
  auto m = Restored();
  for (const Case& c : cases) {
    m->ApplyWire(c.wire, c.listed);
    auto adopted = m->Record("adopted-" + c.wire.ID);
    // Checks both directions: a null kind means that no record may appear.
    ASSERT_EQ(adopted.has_value(), c.kind != nullptr) << c.name;
    if (!adopted) continue;
    EXPECT_EQ(adopted->Kind, c.kind) << c.name;
    EXPECT_EQ(adopted->TabID, c.tab) << c.name;
    EXPECT_EQ(adopted->Phase, "synced") << c.name;
    EXPECT_TRUE(adopted->RequestedEmail.empty() && adopted->RequestedID.empty() && !adopted->Offline) << c.name;
  }
  // Changed after the manager was built, which works because ApplyWire asks for the device id on
  // each call. The wire names no device either, so a plain comparison of the two empty ids would
  // match.
  device_ = "";  // an unknown device id matches no request
  m->ApplyWire({.ID = "a8", .Status = "pending_approval"}, false);
  EXPECT_FALSE(m->Record("adopted-a8"));
}

TEST_F(VoidApplyTest, ACompletedTabVoidRemovesItsTabOnce) {
  ParkTab("tab-1-1", "K-1");
  Sent("t", "vt", "tab");
  // Sent sets no tab id, so it is written to the row before the manager loads it.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE order_voids SET tab_id = 'tab-1-1' WHERE client_request_id = 't'"));
  auto m = Restored();
  m->ApplyWire({.ID = "vt", .Status = "completed"}, false);
  EXPECT_TRUE(tabs_->Tabs().empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM draft_tabs"), 0);

  // Parks the same tab again. The new note makes the next wire a real change, but the void was
  // already completed, so the tab has to stay.
  ParkTab("tab-1-1", "K-1");
  m->ApplyWire({.ID = "vt", .Status = "completed", .DecisionNote = "again"}, false);
  EXPECT_EQ(tabs_->Tabs().size(), 1u);
  EXPECT_EQ(Jobs(), 0);  // tabs print no slip
  EXPECT_TRUE(Events().empty());
}

TEST_F(VoidApplyTest, ACompletedOrderVoidIsTrackedOncePrintedAndAnnounced) {
  Sent("c", "v");
  // Stored as offline with its slip already printed, so its completion should add neither an event
  // nor a slip.
  Save({.ClientRequestID = "off", .VoidID = "vo", .Kind = "order", .StoreID = "s-1", .Phase = "synced",
        .Status = "approved", .Offline = true, .Target = {.AnalyticsActor = {.UserID = "7", .StoreID = "s-1"}},
        .SlipPrinted = true});
  auto m = Restored();
  m->ApplyWire({.ID = "v", .Status = "completed"}, false);
  // The note differs, so this wire is applied and announced instead of being dropped as equal.
  m->ApplyWire({.ID = "v", .Status = "completed", .DecisionNote = "again"}, false);
  m->ApplyWire({.ID = "vo", .Status = "completed"}, false);  // tracked when it was carried out
  // Three wires are applied, but just the first completion of "v" is tracked.
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_THAT(Events()[0], HasSubstr("\"order_voided\""));
  EXPECT_THAT(Events()[0], HasSubstr("\"order_id\":\"o-c\""));
  // The slip's key is "void-" followed by the void id.
  auto job = jobs_->GetByIdempotencyKey(ctx_, "void-v");
  ASSERT_TRUE(job) << job.error().Message();
  EXPECT_TRUE(m->Record("c")->SlipPrinted);
  // One change for each applied wire, the repeated completion included.
  EXPECT_EQ(Changes(), 3u);
  EXPECT_THAT(log_.WithMessage("void updated"), ElementsAre(HasSubstr("\"from\":\"approved\""), HasSubstr("\"from\":\"completed\""),
                                                            HasSubstr("\"from\":\"approved\"")));
}

TEST_F(VoidApplyTest, RefundLegsAreReconciledAndANewCashLegIsOwedWithAKick) {
  auto counting = std::make_shared<testing::CountingPrinter>();
  printer_ = counting;
  // Holds no void id yet, so the first wire finds it by client request id and ties it to "vo".
  Save({.ClientRequestID = "off", .Kind = "order", .StoreID = "s-1", .Phase = "queued_offline", .Offline = true,
        .Target = {.Payments = {{.ID = "1", .Method = "cash", .Amount = "10.00", .Paid = true},
                                {.ID = "3", .Method = "card", .Amount = "4.00", .Paid = true}}},
        .CreatedAt = clock_.Now()});
  ASSERT_TRUE(repo_.upsertReturn(ctx_, "off", {.PaymentID = "1", .Method = "cash", .Amount = "10.00", .LocalOnly = true}));
  ASSERT_TRUE(repo_.upsertReturn(ctx_, "off", {.PaymentID = "3", .Method = "card", .Amount = "4.00", .LocalOnly = true}));
  // Read before Start, so that base + 1 waiters means the loop has finished its pass and sleeps on
  // the clock.
  const std::size_t base = clock_.Waiters();
  auto m = Manager(Deps());
  m->Start(ctx_);
  // Two submissions come before the first push; the three counted below bring the total to 5.
  ASSERT_TRUE(counting->WaitFor(2));
  ASSERT_TRUE(clock_.BlockUntil(ctx_, base + 1));

  m->ApplyWire({.ID = "vo", .Status = "completed", .ClientRequestID = "off"}, false);  // no legs yet: nothing owed
  EXPECT_FALSE(m->Record("off")->hasUnsyncedReturn());
  // Three paths at once: "1" was local and becomes owed, "3" is confirmed as returned, and "b-9"
  // is unknown to the till. The one paid cash payment, "1", has a return, so "b-9" is taken as
  // cash already handed back.
  m->ApplyWire({.ID = "vo", .Status = "completed",
                .TillRefunds = {Leg("1", "cash", "required"), Leg("3", "card", "returned"), Leg("b-9", "cash", "required")}},
               false);
  ASSERT_TRUE(counting->WaitFor(5));  // the slip twice from the pushes, once from the kicked pass
  // Waits for the loop to sleep again, so the exact count below is not read in the middle of a
  // pass.
  ASSERT_TRUE(clock_.BlockUntil(ctx_, base + 1));
  EXPECT_EQ(counting->Submitted(), 5);
  // Stopped before the store is read, so the loop cannot change the returns during the comparison.
  m->Stop();

  auto stored = repo_.loadReturns(ctx_);
  ASSERT_TRUE(stored);
  const auto& returns = (*stored)["off"];
  ASSERT_EQ(returns.size(), 3u);
  EXPECT_FALSE(returns.at("1").LocalOnly);  // now owed to the backend
  EXPECT_EQ(returns.at("1").Reference, "till-return:vo:1");
  EXPECT_TRUE(returns.at("3").Synced);
  EXPECT_EQ(returns.at("b-9").Reference, "till-return:vo:b-9");
  EXPECT_FALSE(returns.at("b-9").Synced || returns.at("b-9").LocalOnly);
  // The stored returns and those in memory have to agree, which shows that each reconciled leg was
  // saved.
  EXPECT_EQ(m->Record("off")->Returns, returns);
}

TEST_F(VoidApplyTest, FoldsAnAdoptedCopyIntoTheTillsOwnRecord) {
  const VoidTime t0 = clock_.Now();
  struct Case {
    const char* name;
    VoidRecord own;
    VoidRecord adopted;
    const char* phase;
    const char* status;
  };
  // The id has to match the one built for the first case, "v" plus index 0; the wire in the third
  // case is tied to "v2" in the same way.
  const VoidWire completed{.ID = "v0", .Status = "completed"};
  // The adopted copy is older than the till's record in the first case and younger in the other
  // two, yet the till's own record is kept each time.
  Case cases[] = {
      {"the copy knows more",
       {.Kind = "order", .Phase = "synced", .Status = "approved", .CreatedAt = t0 + 1s},
       {.Kind = "order", .Phase = "synced", .Status = "completed", .Wire = completed, .SlipKey = "void-v0",
        .SlipPrinted = true, .CreatedAt = t0},
       "synced", "completed"},
      {"a dismissed copy leaves an open record open",
       {.Kind = "order", .Phase = "synced", .Status = "pending_approval", .CreatedAt = t0},
       {.Kind = "order", .Phase = "dismissed", .Status = "pending_approval", .CreatedAt = t0 + 1s, .UpdatedAt = t0},
       "synced", "pending_approval"},
      {"a dismissed copy dismisses a settled record",
       {.Kind = "order", .Phase = "synced", .Status = "rejected", .Wire = VoidWire{.ID = "v2", .Status = "rejected"},
        .CreatedAt = t0},
       {.Kind = "order", .TabID = "tab-x", .Phase = "dismissed", .Status = "rejected", .CreatedAt = t0 + 1s,
        .UpdatedAt = t0},
       "dismissed", "rejected"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = "v" + std::to_string(i);
    cases[i].own.ClientRequestID = "own-" + id;
    // The shared void id is what makes the two records duplicates.
    cases[i].own.VoidID = cases[i].adopted.VoidID = id;
    cases[i].adopted.ClientRequestID = "adopted-" + id;
    Save(cases[i].own);
    Save(cases[i].adopted);
    // Saved under the adopted copy alone, so the kept record can have it just by carrying it over.
    ASSERT_TRUE(repo_.upsertReturn(ctx_, "adopted-" + id, {.PaymentID = "p", .Method = "cash", .Synced = true}));
  }
  // Folding happens here, while the stored records are loaded.
  auto m = Restored();
  for (const Case& c : cases) {
    auto kept = m->Record(c.own.ClientRequestID);
    ASSERT_TRUE(kept) << c.name;
    EXPECT_FALSE(m->Record(c.adopted.ClientRequestID)) << c.name;
    EXPECT_EQ(kept->Phase, c.phase) << c.name;
    EXPECT_EQ(kept->Status, c.status) << c.name;
    EXPECT_TRUE(kept->Returns.contains("p")) << c.name;
    // The own records start without slip or tab, so the kept values must equal the copy's, set or
    // empty.
    EXPECT_EQ(kept->SlipPrinted, c.adopted.SlipPrinted) << c.name;
    EXPECT_EQ(kept->SlipKey, c.adopted.SlipKey) << c.name;
    EXPECT_EQ(kept->TabID, c.adopted.TabID) << c.name;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_voids WHERE client_request_id LIKE 'adopted-%'"), 0);
  // One carried return for each of the three cases, now stored under the own ids.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_void_returns WHERE client_request_id LIKE 'own-%'"), 3);
  // An update for the void finds the kept record through the index.
  m->ApplyWire({.ID = "v1", .Status = "approved"}, false);
  // Goes from pending_approval (1) to approved (2). Had the index still led to the erased copy,
  // the own record would not have moved.
  EXPECT_EQ(m->Record("own-v1")->Status, "approved");
}

TEST_F(VoidApplyTest, SlipsPrintWhenDueAndOnlyWithAPrinter) {
  Sent("pending", "vp");
  Sent("refused", "vr");
  auto m = Restored();
  // Applied, because the record has no wire yet, but an approved void is not due a slip.
  m->ApplyWire({.ID = "vp", .Status = "approved", .DecisionNote = "waiting"}, false);
  m->ApplyWire({.ID = "vr", .Status = "rejected"}, false);
  // A retry pass must not print them either: one void is still waiting and the other was refused.
  m->SyncOnce(ctx_);
  EXPECT_EQ(Jobs(), 0);
  m->ApplyWire({.ID = "vp", .Status = "completed"}, false);
  EXPECT_TRUE(jobs_->GetByIdempotencyKey(ctx_, "void-vp"));
  EXPECT_EQ(Jobs(), 1);

  // Cleared before the second manager is built, so that one runs without a printer.
  printer_ = nullptr;
  Save({.ClientRequestID = "off", .Kind = "order", .Phase = "queued_offline", .Offline = true});
  auto without = Restored();
  without->SyncOnce(ctx_);
  // Still the one job from the completed void above.
  EXPECT_EQ(Jobs(), 1);
  EXPECT_EQ(without->Record("off")->SlipKey, "");  // still due, no key chosen
}

TEST_F(VoidApplyTest, OneSlipWhenAPushAndTheLoopRace) {
  Sent("c", "v");
  auto m = Restored();
  // The push prints on completion while SyncOnce retries slips that are due, so both threads can
  // reach the same slip.
  std::jthread pusher([&] { m->ApplyWire({.ID = "v", .Status = "completed"}, false); });
  for (int i = 0; i < 20; ++i) m->SyncOnce(ctx_);
  pusher.join();
  // One more pass after the join covers a push that landed after the last loop round, and would
  // show a second print.
  m->SyncOnce(ctx_);
  EXPECT_EQ(Jobs(), 1);
  EXPECT_TRUE(m->Record("c")->SlipPrinted);
}

TEST_F(VoidApplyTest, ARestartBetweenSubmittingAndFlaggingPrintsOnce) {
  // The state left when the till stops after submitting: the key is saved, but SlipPrinted is
  // still false.
  Save({.ClientRequestID = "c", .VoidID = "v", .Kind = "order", .Phase = "synced", .Status = "completed",
        .SlipKey = "void-v"});
  print::ReceiptSubmitRequest submitted{.IdempotencyKey = "void-v", .Copies = 1, .Source = "local"};
  // Stands in for the job submitted before the restart, under the same key as the record.
  ASSERT_TRUE(spooler_->Submit(ctx_, submitted));
  auto m = Restored();
  // The slip still looks due, so this pass handles it again; the stored key keeps the job count at
  // one and the flag gets set.
  m->SyncOnce(ctx_);
  EXPECT_EQ(Jobs(), 1);
  EXPECT_TRUE(m->Record("c")->SlipPrinted);
  // Read back from the store, since a flag set just in memory would be lost at the next restart.
  auto stored = repo_.loadAll(ctx_, clock_.Now());
  ASSERT_TRUE(stored);
  EXPECT_TRUE((*stored)[0].SlipPrinted);
}

TEST_F(VoidApplyTest, SlipsOfAnOfflineVoidAndOfAManagerApprovedOne) {
  Save({.ClientRequestID = "off", .Kind = "order", .OrderNumber = "L-1", .ReasonCode = "wrong_items",
        .Phase = "queued_offline", .Offline = true, .RequestedBy = "Ada Lovelace",
        .Target = {.Total = "10.00", .Payments = {{.ID = "1", .Method = "cash", .Amount = "10.00", .Paid = true}}},
        .CreatedAt = clock_.Now()});
  Sent("c", "v");
  auto m = Restored();
  m->SyncOnce(ctx_);
  // No void id exists yet, so the key is built from the client request id: "off" gives
  // "void-local-off", where void "v" gives "void-v".
  auto offline = jobs_->GetByIdempotencyKey(ctx_, "void-local-off");
  ASSERT_TRUE(offline) << offline.error().Message();
  EXPECT_EQ(offline->Payload.StoreName, "Mama Put");
  EXPECT_EQ(offline->Payload.CurrencySymbol, "₦");
  // ElementsAre fixes the order and number of the notes as well as their text; just the wording of
  // the reason is left open.
  EXPECT_THAT(offline->Payload.VoidNotes, ElementsAre("Order L-1 is cancelled", HasSubstr("Reason: "),
                                                      "Voided by Ada Lovelace", "Return cash: ₦10.00",
                                                      "Voided offline. It will sync when the till is back online."));

  m->ApplyWire({.ID = "v", .Status = "completed", .ApprovalMode = "manager",
                .DecidedBy = VoidPerson{.ID = "2", .Name = "Grace Hopper"}},
               false);
  auto approved = jobs_->GetByIdempotencyKey(ctx_, "void-v");
  ASSERT_TRUE(approved) << approved.error().Message();
  // Neither the record nor the wire names a requester, hence "cashier"; the approver comes from
  // DecidedBy.
  EXPECT_THAT(approved->Payload.VoidNotes, ::testing::Contains("Voided by cashier · Approved by Grace Hopper"));
}

TEST_F(VoidApplyTest, PushesQueriesAndSlipRetriesOnSeveralThreads) {
  for (int i = 0; i < 8; ++i) Sent("c" + std::to_string(i), "v" + std::to_string(i));
  auto m = Manager(Deps());
  m->Start(ctx_);
  std::vector<std::jthread> threads;
  for (int t = 0; t < 3; ++t) {
    // t is captured by value, because the loop changes it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        // Each void gets completed from at least one thread: v0 from t = 0 and 2, v1 from t = 1.
        // As approved cannot replace completed, the end state does not depend on timing.
        const char* status = (i + t) % 2 == 0 ? "completed" : "approved";
        // Sent over the bus instead of calling ApplyWire, so the subscription and the decoding of
        // the message run as well.
        bus_.Deliver("connect.void.updated",
                     std::string(R"({"id": "v)") + std::to_string(i) + R"(", "status": ")" + status + R"("})");
      }
    });
  }
  // Reads and kicks run beside the pushes, so that unguarded access to the records has a chance to
  // show.
  threads.emplace_back([&] {
    for (int i = 0; i < 50; ++i) {
      (void)m->Records();
      (void)m->CanVoid("o-c1", "", "");
      (void)m->HasOpen();
      m->Kick();
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 10; ++i) m->SyncOnce(ctx_);
  });
  // Destroying a jthread joins it, so the pushes and queries have ended before the manager stops.
  threads.clear();
  m->Stop();
  // Picks up a slip that was still due when the loop stopped.
  m->SyncOnce(ctx_);
  // One slip for each of the eight voids, however often the threads tried to print it.
  EXPECT_EQ(Jobs(), 8);
  for (const VoidRecord& record : m->Records()) EXPECT_EQ(record.Status, "completed") << record.ClientRequestID;
}

}  // namespace
}  // namespace qb::checkout
