/*
 * Drives the manager through the fixture's store, clock and bus. Rows are saved first, then a
 * manager is built on them and either restored directly or started with its loop. The loop tests
 * have no direct view of a pass, so they count slip submissions and wait for the loop to sleep
 * before comparing the count. The query and policy tests run without the loop, and change the
 * fixture's staff member, store or offline flag between calls.
 */
#include "internal/modules/checkout/voids/requests/void_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <thread>

#include "internal/modules/checkout/testing/void_manager_fixture.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class VoidManagerLifecycleTest : public testing::VoidManagerTest {
 protected:
  // An offline void whose slip is owed: with the counting printer every pass
  // submits it once, so the submissions count the passes.
  void OweOneSlip() {
    // The void has to be offline: an online one without a backend id gets no slip key, and
    // printSlip would submit nothing.
    Save({.ClientRequestID = "c-due", .Kind = "order", .Phase = "queued_offline", .Offline = true,
          .CreatedAt = clock_.Now()});
  }
  // Waits until the loop sleeps again.
  void Idle(std::size_t waiters) { ASSERT_TRUE(clock_.BlockUntil(ctx_, waiters)); }

  // Takes effect only in tests that assign it to printer_ before they call Deps().
  std::shared_ptr<testing::CountingPrinter> counting_ = std::make_shared<testing::CountingPrinter>();
};

TEST_F(VoidManagerLifecycleTest, RestoreRequeuesRefusedOfflineVoidsAndFoldsAdoptedCopies) {
  const VoidTime t0 = clock_.Now();
  // Meets each condition of refusedOfflineVoid: an order, offline, failed and without a backend
  // id.
  Save({.ClientRequestID = "c-off", .Kind = "order", .OfflineKey = "k-1", .Phase = "synced", .Status = "failed",
        .Offline = true, .CreatedAt = t0});
  // The adopted copy is the older row and the further advanced one, yet c-own must survive,
  // because the "adopted-" prefix decides and not age or status.
  Save({.ClientRequestID = "adopted-v1", .VoidID = "v1", .Kind = "order", .Phase = "synced", .Status = "completed",
        .SlipKey = "void-v1", .SlipPrinted = true, .CreatedAt = t0 + 1s});
  Save({.ClientRequestID = "c-own", .VoidID = "v1", .Kind = "order", .Phase = "synced", .Status = "approved",
        .CreatedAt = t0 + 2s});
  // The return hangs on the row that will disappear, so the fold has to carry it over.
  ASSERT_TRUE(repo_.upsertReturn(ctx_, "adopted-v1", {.PaymentID = "p1", .Method = "cash", .Amount = "5",
                                                      .Synced = true, .ConfirmedAt = t0}));

  auto m = Manager(Deps());
  ASSERT_TRUE(m->Restore(ctx_));

  auto requeued = m->Record("c-off");
  ASSERT_TRUE(requeued);
  EXPECT_EQ(requeued->Phase, "queued_offline");
  EXPECT_EQ(requeued->Status, "");
  EXPECT_EQ(requeued->Error, "Quarn refused this void earlier.");
  EXPECT_FALSE(m->Record("adopted-v1"));
  auto own = m->Record("c-own");
  ASSERT_TRUE(own);
  // Status, slip key and printed mark all come from the adopted copy. The slip of v1 was already
  // printed, and the surviving record has to know that.
  EXPECT_EQ(own->Status, "completed");
  EXPECT_TRUE(own->SlipPrinted);
  EXPECT_EQ(own->SlipKey, "void-v1");
  EXPECT_TRUE(own->Returns.contains("p1"));

  // The store holds the same: the re-queued record written back, one row per void.
  auto stored = repo_.loadAll(ctx_, clock_.Now());
  ASSERT_TRUE(stored);
  // Three rows went in and the fold removed one.
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ((*stored)[0].Error, "Quarn refused this void earlier.");
  EXPECT_EQ((*stored)[1].ClientRequestID, "c-own");
  EXPECT_TRUE((*stored)[1].Returns.contains("p1"));
  EXPECT_THAT(log_.WithMessage("re-queued offline voids Quarn never recorded"), ElementsAre(HasSubstr("\"count\":1")));
  // Three rows were read, although only two records remain after the fold.
  EXPECT_THAT(log_.WithMessage("restored order voids"), ElementsAre(HasSubstr("\"count\":3")));
  EXPECT_TRUE(log_.Has("folded duplicate void"));
  // Neither Restore nor persist publishes, so the one announcement belongs to the fold and the
  // re-queued record adds none.
  EXPECT_EQ(Changes(), 1u);
}

TEST_F(VoidManagerLifecycleTest, AnUnreadableStoreLeavesTheManagerRunning) {
  // Without its table loadAll fails, which Start must log and then carry on from with no records.
  ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE order_voids"));
  auto m = Manager(Deps());
  m->Start(ctx_);
  EXPECT_TRUE(log_.Has("restore order voids"));
  EXPECT_TRUE(m->Records().empty());
  m->Stop();
}

TEST_F(VoidManagerLifecycleTest, KicksCoalesceAndTheTickerRunsWithoutABus) {
  printer_ = counting_;
  OweOneSlip();
  // Taken before the loop exists, so base + 1 means that the loop is asleep on the clock.
  const std::size_t base = clock_.Waiters();
  auto m = Manager(Deps(), /*with_bus=*/false);
  m->Start(ctx_);
  ASSERT_TRUE(counting_->WaitFor(2));  // the slips at start, then the first kick
  Idle(base + 1);
  EXPECT_EQ(counting_->Submitted(), 2);

  // Holding the printer keeps the third pass inside its submission, so the five kicks below arrive
  // while it runs.
  counting_->Hold(true);
  m->Kick();
  ASSERT_TRUE(counting_->WaitFor(3));
  for (int i = 0; i < 5; ++i) m->Kick();  // while a pass runs
  counting_->Hold(false);
  // The five kicks merge into one waiting request: two submissions so far, one for the held pass
  // and one for all five make 4.
  ASSERT_TRUE(counting_->WaitFor(4));
  Idle(base + 1);
  EXPECT_EQ(counting_->Submitted(), 4);

  // Has to match kSyncPeriod: this step alone, without a kick, brings the fifth submission.
  clock_.Advance(30s);
  ASSERT_TRUE(counting_->WaitFor(5));
  Idle(base + 1);
  EXPECT_EQ(counting_->Submitted(), 5);
  m->Stop();
}

TEST_F(VoidManagerLifecycleTest, ReconnectsAndSyncedSalesKick) {
  printer_ = counting_;
  OweOneSlip();
  const std::size_t base = clock_.Waiters();
  auto m = Manager(Deps());
  m->Start(ctx_);
  ASSERT_TRUE(counting_->WaitFor(2));
  Idle(base + 1);
  struct Case {
    const char* topic;
    std::any payload;
    bool kicks;
  };
  // The first three must not kick: a wrong state, a state that belongs to the other topic, and a
  // payload that is not a string. The sales topic kicks even with an empty payload, since its
  // handler does not look at it.
  const Case cases[] = {
      {"connect.reachability.changed", std::string("unreachable"), false},
      {"connect.connection.changed", std::string("reachable"), false},
      {"connect.connection.changed", 1, false},
      {"connect.reachability.changed", std::string("reachable"), true},
      {"connect.connection.changed", std::string("connected"), true},
      {"offline_orders.changed", std::any(), true},
  };
  for (const Case& c : cases) {
    const int before = counting_->Submitted();
    bus_.Deliver(c.topic, c.payload);
    if (c.kicks) {
      ASSERT_TRUE(counting_->WaitFor(before + 1)) << c.topic;
    } else {
      // A pass that does not happen gives no signal to wait for, so a short real pause lets a
      // wrong one show up.
      std::this_thread::sleep_for(20ms);
    }
    Idle(base + 1);
    EXPECT_EQ(counting_->Submitted(), before + (c.kicks ? 1 : 0)) << c.topic;
  }
  m->Stop();
}

TEST_F(VoidManagerLifecycleTest, PushesAreReadAdoptedOrDropped) {
  auto m = Manager(Deps());
  m->Start(ctx_);
  // An envelope without an id does not parse, which is logged and otherwise ignored.
  bus_.Deliver("connect.void.updated", std::string(R"({"status": "approved"})"));
  EXPECT_TRUE(log_.Has("parse void.updated"));
  const std::size_t lines = log_.Lines().size();
  // Neither payload is a VoidWire or a string, so both casts in onVoidUpdated give null.
  bus_.Deliver("connect.void.updated", 42);
  bus_.Deliver("connect.void.updated", std::any());
  EXPECT_EQ(log_.Lines().size(), lines);  // other payloads are ignored silently

  // Settled and not this till's: nothing to follow.
  bus_.Deliver("connect.void.updated", std::string(R"({"id": "v8", "status": "completed"})"));
  // Delivered as a struct, which takes the branch that needs no parsing. The record is filed under
  // "adopted-" followed by the backend id.
  bus_.Deliver("connect.void.updated",
               VoidWire{.ID = "v9", .OrderNumber = "1001", .Status = "pending_approval",
                        .RequestedBy = VoidPerson{.ID = "3", .Name = "Grace Hopper"}, .RequestedDevice = "dev-1"});
  auto adopted = m->Record("adopted-v9");
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->Kind, "order");
  // The wire names no store, so this is the store selected on the till.
  EXPECT_EQ(adopted->StoreID, "s-1");
  EXPECT_EQ(adopted->RequestedBy, "Grace Hopper");
  EXPECT_EQ(adopted->Target.OrderNumber, "1001");
  EXPECT_FALSE(m->Record("adopted-v8"));

  // The void may also come wrapped in a "void" object. It reaches the same record through its
  // backend id.
  bus_.Deliver("connect.void.updated", std::string(R"({"void": {"id": "v9", "status": "approved"}})"));
  EXPECT_EQ(m->Record("adopted-v9")->Status, "approved");
  m->Stop();
  // Once stopped, the manager no longer hears the bus, so the status stays as it was.
  bus_.Deliver("connect.void.updated", std::string(R"({"id": "v9", "status": "completed"})"));
  EXPECT_EQ(m->Record("adopted-v9")->Status, "approved");
}

TEST_F(VoidManagerLifecycleTest, StopWaitsForAHandlerThatIsRunning) {
  printer_ = counting_;
  // No slip is due while the void is only approved, so the first submission counted below comes
  // from the handler.
  Save({.ClientRequestID = "c-5", .VoidID = "v5", .Kind = "order", .Phase = "synced", .Status = "approved"});
  auto m = Manager(Deps());
  m->Start(ctx_);
  counting_->Hold(true);
  // Deliver runs the handler on the calling thread, which the held printer blocks, so it needs a
  // thread of its own.
  std::jthread pusher([&] { bus_.Deliver("connect.void.updated", std::string(R"({"id": "v5", "status": "completed"})")); });
  ASSERT_TRUE(counting_->WaitFor(1));  // the handler prints the slip, held by the printer
  std::atomic<bool> stopped = false;
  std::jthread stopper([&] {
    m->Stop();
    stopped = true;
  });
  // Gives Stop time to return too early, which it would do if it did not wait for the gate.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(stopped);
  // Releasing the printer lets the handler finish, and only then can Stop get past the gate.
  counting_->Hold(false);
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(m->Record("c-5")->Status, "completed");
}

TEST_F(VoidManagerLifecycleTest, QueriesFilterHoldAndAnswerWhetherASaleMayBeVoided) {
  const VoidTime t0 = clock_.Now();
  Save({.ClientRequestID = "done", .VoidID = "va", .Kind = "order", .StoreID = "s-1", .OrderID = "o-1",
        .Phase = "dismissed", .Status = "completed", .CreatedAt = t0, .UpdatedAt = t0});
  Save({.ClientRequestID = "elsewhere", .Kind = "order", .StoreID = "s-2", .Phase = "sending", .CreatedAt = t0 + 1s});
  // Has no store, so it is listed whichever store is selected, and it names its requester by
  // e-mail only.
  Save({.ClientRequestID = "bobs", .Kind = "order", .Phase = "queued_request", .RequestedEmail = "bob@example.com",
        .CreatedAt = t0 + 2s});
  Save({.ClientRequestID = "refused", .VoidID = "vd", .Kind = "order", .StoreID = "s-1", .OrderNumber = "1002",
        .Phase = "synced", .Status = "rejected", .Target = {.Items = {{.Name = "Tea"}}}, .CreatedAt = t0 + 3s});
  // Failed and offline like a refused void, but its backend id keeps Restore from re-queuing it.
  Save({.ClientRequestID = "offline", .VoidID = "ve", .Kind = "order", .StoreID = "s-1", .OfflineKey = "k-3",
        .Phase = "synced", .Status = "failed", .Offline = true, .CreatedAt = t0 + 4s});
  Save({.ClientRequestID = "tab", .VoidID = "vt", .Kind = "tab", .StoreID = "s-1", .TabID = "tab-1",
        .Phase = "synced", .Status = "approved", .CreatedAt = t0 + 5s});
  auto m = Manager(Deps());
  ASSERT_TRUE(m->Restore(ctx_));

  const auto ids = [](const std::vector<VoidRecord>& records) {
    std::vector<std::string> out;
    for (const VoidRecord& r : records) out.push_back(r.ClientRequestID + (r.Held ? " held" : ""));
    return out;
  };
  // Newest first, from t0 + 5s down to t0 + 2s. The dismissed record and the one of store s-2 are
  // left out.
  EXPECT_THAT(ids(m->Records()), ElementsAre("tab", "offline", "refused", "bobs held"));
  // The e-mail matches despite its capitals, which lifts the hold. Clearing the store below also
  // brings in the record of s-2.
  actor_ = {.ID = "9", .Email = "BOB@example.com"};
  store_ = "";
  EXPECT_THAT(ids(m->Records()), ElementsAre("tab", "offline", "refused", "bobs", "elsewhere"));

  EXPECT_FALSE(m->CanVoid("o-1", "", ""));  // completed, then dismissed: still the sale's void
  EXPECT_EQ(m->ForOrder("o-1", "")->ClientRequestID, "done");
  // A rejected void leaves the sale free for another request.
  EXPECT_TRUE(m->CanVoid("", "1002", ""));
  EXPECT_FALSE(m->CanVoid("", "", "k-3"));  // carried out offline: never again
  EXPECT_TRUE(m->CanVoid("o-404", "", ""));
  EXPECT_TRUE(m->TabPending("tab-1"));
  EXPECT_EQ(m->TabVoid("tab-1")->ClientRequestID, "tab");
  EXPECT_FALSE(m->TabPending("tab-2"));
  EXPECT_TRUE(m->HasOpen());

  // A copy is the caller's own.
  auto copy = m->Record("refused");
  // Changes a nested list and a map, which a shallow copy would share with the manager.
  copy->Target.Items[0].Name = "Changed";
  copy->Returns["p"] = {};
  EXPECT_EQ(m->Record("refused")->Target.Items[0].Name, "Tea");
  EXPECT_TRUE(m->Record("refused")->Returns.empty());
}

TEST_F(VoidManagerLifecycleTest, ShiftOpeningIsRememberedForOfflineJudgements) {
  actor_.Email = "Ada@Example.com";
  const VoidTime opened = clock_.Now() - 2h;
  int fetches = 0;
  VoidDeps deps = Deps();
  deps.ShiftOpenedAt = [&](const Context& ctx) -> Result<VoidTime> {
    ++fetches;
    // The deadline is compared on the context's own clock, not on the test's clock_, and must lie
    // within kShiftFetchLimit.
    EXPECT_TRUE(ctx.Deadline() && *ctx.Deadline() <= Context::Clock::now() + 5s);
    return opened;
  };
  const std::vector<VoidPayment> cash{{.ID = "1", .Method = "cash", .Amount = "5", .Paid = true}};
  // The two sales differ only in falling a minute before or after the shift opened, so the shift
  // alone decides between them.
  const VoidTarget before{.CreatedByID = "7", .CreatedAt = opened - 1min, .Payments = cash};
  const VoidTarget after{.CreatedByID = "7", .CreatedAt = opened + 1min, .Payments = cash};
  const std::string notInShift = "The sale is not from your current shift";
  {
    auto m = Manager(deps);
    EXPECT_THAT(m->EvaluatePolicy(ctx_, before).Reasons, ElementsAre(notInShift));
    EXPECT_TRUE(m->EvaluatePolicy(ctx_, after).Self);
  }
  // The setting's name holds the lower-cased e-mail, although the member signed in with capitals.
  EXPECT_TRUE(repo_.getSetting(ctx_, "void.shift.7|ada@example.com"));

  offline_ = true;  // a restart while the backend is away: the memo answers
  // A new manager starts with an empty shifts_, so the answer can only come from the stored
  // setting.
  auto restarted = Manager(deps);
  EXPECT_THAT(restarted->evaluate(ctx_, true, before).Reasons, ElementsAre(notInShift));
  EXPECT_TRUE(restarted->evaluate(ctx_, true, after).Self);
  // Both fetches date from the first manager, one for each judgement, because a remembered opening
  // does not replace a fetch while the backend can be reached.
  EXPECT_EQ(fetches, 2);

  // Nothing learnt for this member: the offline path cannot place the sale.
  actor_ = {.ID = "8", .Email = "bob@example.com"};
  const VoidTarget bobs{.CreatedByID = "8", .CreatedAt = clock_.Now() - 1min, .Payments = cash};
  // With neither a memory entry nor a setting for member 8, ShiftUnknown is set and the sale is
  // refused. The same sale judged online goes without that flag.
  EXPECT_THAT(restarted->evaluate(ctx_, true, bobs).Reasons, ElementsAre(notInShift));
  EXPECT_TRUE(restarted->EvaluatePolicy(ctx_, bobs).Self);  // online rules: same calendar day
}

TEST_F(VoidManagerLifecycleTest, NoOpenShiftIsRememberedAsKnown) {
  VoidDeps deps = Deps();
  // A successful answer with the zero time means that no shift is open, which differs from a
  // failed fetch.
  deps.ShiftOpenedAt = [](const Context&) -> Result<VoidTime> { return VoidTime{}; };
  deps.StationSent = [](const Context&, const VoidTarget& target) { return target.OrderID == "sent"; };
  const VoidTarget today{.OrderID = "o", .CreatedByID = "7", .CreatedAt = clock_.Now() - 1min};
  // This manager is gone at the end of the statement, so only the stored memo carries its answer
  // to the next one.
  Manager(deps)->EvaluatePolicy(ctx_, today);

  // The fixture is not offline here, so the fetch is tried, fails and falls through to the memo.
  deps.ShiftOpenedAt = [](const Context&) -> Result<VoidTime> { return Fail("till service down"); };
  auto failing = Manager(deps);
  // The remembered zero time counts as known, so ShiftUnknown stays false even in an offline
  // judgement.
  EXPECT_TRUE(failing->evaluate(ctx_, true, today).Self);
  VoidTarget sent = today;
  // Only the order id changes, so the refusal comes from StationSent alone.
  sent.OrderID = "sent";
  EXPECT_THAT(failing->evaluate(ctx_, true, sent).Reasons, ElementsAre("It was already sent to a station"));
}

}  // namespace
}  // namespace qb::checkout
