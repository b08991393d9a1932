/*
 * Tests the replay of offline sales against a fake backend, a real queue of captured sales and a
 * clock moved by hand. Some tests call syncOnce directly, which runs one pass on the test's own
 * thread, so its results can be read at once. The others start the loop and wake it through the
 * bus, TriggerSync or the clock; they wait for a result to appear and mostly stop the loop before
 * the final checks. The keys that reached the backend show which sales were sent, how often and in
 * what order.
 */
#include "internal/offline_sync/order_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "internal/modules/connect/client/reachability.h"
#include "internal/offline_sync/testing/sync_fixture.h"

namespace qb::offline_sync {
namespace {

using testing::kPlacedTemplate;
using testing::kRequestLimit;
using testing::Json;

constexpr const char* kPlacePath = checkout::testing::kPlacePath;

class OrderSyncTest : public testing::SyncTest {
 protected:
  // The order service is there from the first call, so a pass has nothing to wait for.
  std::unique_ptr<OfflineOrderSync> NewSync() {
    return std::make_unique<OfflineOrderSync>(OrderSyncDeps{.Queue = queue_,
                                                            .Orders = [this] { return orders_; },
                                                            .Reachability = reachability_,
                                                            .Bus = bus_,
                                                            .Logger = log_.Logger(),
                                                            .Clock = clock_.get(),
                                                            .RequestLimit = kRequestLimit});
  }
  void Reachable(const char* payload) {
    ASSERT_TRUE(bus_->Publish(ctx_, {connect::kReachabilityChangedTopic, std::string(payload)}));
  }
};

// A refused sale first in the queue holds back none behind it; each outcome
// leaves its mark on its own row, and the pass reports once.
TEST_F(OrderSyncTest, EachOutcomeIsRecordedOnItsRowAndThePassReportsOnce) {
  const auto captured = CaptureSales(4);
  const std::size_t changed_before = ChangedEvents();
  std::string flagged = kPlacedTemplate;
  // Inserted before the template's last character, its closing brace, so that the field lands
  // inside the object.
  flagged.insert(flagged.size() - 1, R"(, "stock_conflict_pending": true)");
  // One reply for each sale in order: refused, placed with a shortfall, outage, placed.
  ServeOrders({Json(400, R"({"detail": "bad body"})"), Json(201, flagged), Json(503, "{}"), Json(201, kPlacedTemplate)});
  NewSync()->syncOnce(ctx_);

  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Status, offline_orders::Status::kFailed);
  EXPECT_EQ(rows[1].Status, offline_orders::Status::kSynced);
  EXPECT_EQ(rows[1].SyncedOrderID, "ord-1");
  EXPECT_TRUE(rows[1].StockFlagged);
  EXPECT_EQ(rows[2].Status, offline_orders::Status::kQueued);
  EXPECT_EQ(rows[2].Attempts, 0) << "an outage spends no try";
  EXPECT_TRUE(rows[2].LastError);
  // The fourth sale gets the second order number, since the refusal and the outage placed none.
  EXPECT_EQ(rows[3].SyncedOrderID, "ord-2");
  std::vector<std::string> stored;
  for (const auto& row : captured) stored.push_back(row.IdempotencyKey);
  EXPECT_EQ(KeysSent(kPlacePath), stored) << "oldest first, each under its own stored key";

  const auto shortfall = Logged("offline order synced with a stock shortfall flagged for review");
  ASSERT_EQ(shortfall.size(), 1u);
  EXPECT_EQ(shortfall[0]["local_ref"], rows[1].LocalRef);
  EXPECT_EQ(shortfall[0]["order_number"], "101");
  const auto complete = Logged("offline order sync complete");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0]["synced"], 2);
  EXPECT_EQ(complete[0]["flagged"], 1);
  EXPECT_EQ(complete[0]["failed"], 1);
  EXPECT_EQ(complete[0]["total"], 4);
  // Two synced sales and one refused still make a single event, published at the end of the pass.
  EXPECT_EQ(ChangedEvents(), changed_before + 1);
}

// An hour of 503s, with the backend reported reachable every minute: no
// sale is given up, each is tried after 2, 4, 8 and then every 10 minutes,
// nothing is published, and the first pass due once the backend answers
// sends each.
TEST_F(OrderSyncTest, AnHourLongOutageGivesUpNothingAndThePassesBackOff) {
  CaptureSales(2);
  const std::size_t changed_before = ChangedEvents();
  // This one reply answers every send of the hour.
  ServeOrders({Json(503, "{}")});
  auto sync = NewSync();
  // Makes 61 passes, at minutes 0 to 60, and leaves the clock at 61. Most find both sales still
  // waiting and send nothing.
  for (int minute = 0; minute <= 60; ++minute) {
    sync->syncOnce(ctx_);
    clock_->Advance(1min);
  }
  EXPECT_EQ(KeysSent(kPlacePath).size(), 2u * 8) << "at 0, 2, 6, 14, 24, 34, 44 and 54 minutes";
  for (const auto& row : Rows()) {
    EXPECT_EQ(row.Status, offline_orders::Status::kQueued);
    EXPECT_EQ(row.Attempts, 0);
  }
  EXPECT_EQ(ChangedEvents(), changed_before);
  EXPECT_FALSE(log_.Has("offline order sync complete"));

  ServeOrders({Json(201, kPlacedTemplate)});
  sync->syncOnce(ctx_);
  EXPECT_EQ(KeysSent(kPlacePath).size(), 2u * 8) << "61 minutes: still waiting out the 10";
  // The last send was at minute 54, so its wait of 10 min ends at 64, which is 61 + 3.
  clock_->Advance(3min);
  sync->syncOnce(ctx_);
  for (const auto& row : Rows()) EXPECT_EQ(row.Status, offline_orders::Status::kSynced);
}

// A refusal that is not final spends a try on each pass due; the twelfth
// fails the sale for staff, and the pass says so.
TEST_F(OrderSyncTest, RefusalsSpendTheTriesAndTheTwelfthFailsTheSale) {
  CaptureSales(1);
  const std::size_t changed_before = ChangedEvents();
  ServeOrders({Json(403, R"({"detail": "Till closed."})")});
  auto sync = NewSync();
  for (int pass = 1; pass <= 12; ++pass) {
    sync->syncOnce(ctx_);
    const auto row = Rows()[0];
    ASSERT_EQ(row.Attempts, pass);
    ASSERT_EQ(row.Status, pass < 12 ? offline_orders::Status::kQueued : offline_orders::Status::kFailed);
    // As long as the longest back-off, so the sale is due again in every pass of the loop.
    clock_->Advance(10min);
  }
  // A thirteenth pass, well after any wait, finds no sale to send because the only one is marked
  // failed.
  sync->syncOnce(ctx_);
  EXPECT_EQ(KeysSent(kPlacePath).size(), 12u) << "a failed sale waits for staff";
  // The first eleven passes only put the sale off, which publishes nothing.
  EXPECT_EQ(ChangedEvents(), changed_before + 1) << "the pass that failed it";
  const auto complete = Logged("offline order sync complete");
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0]["failed"], 1);
}

// The backend reported reachable again while a sale waits out its back-off:
// a sale captured meanwhile goes at once, the waiting one is neither sent
// again nor charged a try.
TEST_F(OrderSyncTest, AReconnectDuringTheBackOffSendsOnlyWhatIsNotWaiting) {
  const std::string first = CaptureSales(1)[0].IdempotencyKey;
  // The reply depends on the key in the body, not on the order of requests: the first sale meets
  // an outage however often it is sent, and any other is placed.
  server_->On("POST", kPlacePath, keys_.Route(kPlacePath, [first](const fakes::RecordedRequest& request) {
    return request.body.find(first) != std::string::npos ? Json(503, "{}") : Json(201, kPlacedTemplate);
  }));
  auto sync = NewSync();
  sync->Start(ctx_);
  Reachable("reachable");
  // The recorded error shows that the first send is over before the second sale is captured, so
  // the two cannot share that pass.
  ASSERT_TRUE(testsupport::Eventually([&] { return Rows()[0].LastError.has_value(); }));
  CaptureSales(1);
  Reachable("reachable");
  ASSERT_TRUE(testsupport::Eventually([&] { return Rows()[1].Status == offline_orders::Status::kSynced; }));
  sync->Stop();
  const auto rows = Rows();
  EXPECT_EQ(rows[0].Status, offline_orders::Status::kQueued);
  EXPECT_EQ(rows[0].Attempts, 0);
  // The clock is never moved here, so the first sale's wait cannot run out.
  EXPECT_EQ(std::ranges::count(KeysSent(kPlacePath), first), 1) << "sent once, in the pass it failed in";
}

// An outage, or nobody signed in, counts no try against any sale.
TEST_F(OrderSyncTest, NothingIsTriedOfflineOrSignedOut) {
  CaptureSales(2);
  ServeOrders({Json(201, kPlacedTemplate)});
  auto sync = NewSync();
  reachability_->Observe(false);
  sync->syncOnce(ctx_);
  // Back in reach, so that the second pass tests the missing sign-in alone.
  reachability_->Observe(true);
  client_->ClearUserToken();
  sync->syncOnce(ctx_);
  EXPECT_TRUE(KeysSent(kPlacePath).empty());
  for (const auto& row : Rows()) {
    EXPECT_EQ(row.Status, offline_orders::Status::kQueued);
    EXPECT_EQ(row.Attempts, 0);
  }
}

TEST_F(OrderSyncTest, TriggerSyncRequeuesFailedSalesAndReplaysThem) {
  CaptureSales(1);
  ServeOrders({Json(400, R"({"detail": "bad body"})")});
  auto sync = NewSync();
  // Run before Start, so no pass of the loop can overlap it.
  sync->syncOnce(ctx_);
  ASSERT_EQ(Rows()[0].Status, offline_orders::Status::kFailed);
  const std::size_t changed_before = ChangedEvents();

  ServeOrders({Json(201, kPlacedTemplate)});
  sync->Start(ctx_);
  // Wakes the loop without moving the clock, so the replay comes from the request and not from a
  // tick.
  sync->TriggerSync();
  ASSERT_TRUE(testsupport::Eventually([&] { return Rows()[0].Status == offline_orders::Status::kSynced; }));
  sync->Stop();
  const auto requeued = Logged("requeued failed offline orders for manual sync");
  ASSERT_EQ(requeued.size(), 1u);
  EXPECT_EQ(requeued[0]["count"], 1);
  EXPECT_EQ(ChangedEvents(), changed_before + 2) << "the requeue and the pass";
  const auto keys = KeysSent(kPlacePath);
  ASSERT_EQ(keys.size(), 2u);
  // The replay carries the key stored with the sale, by which the backend can tell that both sends
  // are one order.
  EXPECT_EQ(keys[0], keys[1]);
}

TEST_F(OrderSyncTest, EventsAndATickAtOnceSendEachSaleOnce) {
  CaptureSales(3);
  fakes::Reply slow = Json(201, kPlacedTemplate);
  // Keeps a pass under way for a while, so that the later events and the tick can arrive during
  // it.
  slow.delay = 100ms;
  ServeOrders({slow});
  auto sync = NewSync();
  sync->Start(ctx_);
  Reachable("unreachable");
  // Far short of the 2 min period, so no tick can start a pass either.
  clock_->Advance(10s);
  EXPECT_TRUE(KeysSent(kPlacePath).empty()) << "only \"reachable\" starts a pass";
  for (int i = 0; i < 5; ++i) Reachable("reachable");
  clock_->Advance(2min);
  ASSERT_TRUE(testsupport::Eventually([&] {
    const auto rows = Rows();
    return std::ranges::all_of(rows, [](const auto& row) { return row.Status == offline_orders::Status::kSynced; });
  }));
  sync->Stop();
  const auto keys = KeysSent(kPlacePath);
  EXPECT_EQ(keys.size(), 3u);
  // Three sends with three different keys mean that no sale went out twice.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 3u);
}

// The backend's first "reachable" comes while the checkout module is still
// starting; its pass waits for the order service instead of being lost.
TEST_F(OrderSyncTest, APassAskedBeforeTheOrderServiceExistsRunsOnceItDoes) {
  CaptureSales(1);
  ServeOrders({Json(201, kPlacedTemplate)});
  // Atomic because the loop's task reads it while the test's thread sets it.
  std::atomic<bool> started{false};
  OrderSyncDeps deps{.Queue = queue_,
                     .Orders = [&]() -> std::shared_ptr<checkout::OrderService> { return started ? orders_ : nullptr; },
                     .Reachability = reachability_,
                     .Bus = bus_,
                     .Logger = log_.Logger(),
                     .Clock = clock_.get()};
  OfflineOrderSync sync(std::move(deps));
  sync.Start(ctx_);
  Reachable("reachable");
  // A pause in real time that lets the loop take up the event and find no order service yet.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(KeysSent(kPlacePath).empty());
  started = true;
  // Well within the first tick, which would sync it anyway.
  auto synced = [&] { return Rows()[0].Status == offline_orders::Status::kSynced; };
  // Each step can end one of the one-second sleeps between looks for the order service, and the
  // real pause lets the loop act on it. At most 60 s pass on the clock, half of the period.
  for (int second = 0; second < 60 && !synced(); ++second) {
    clock_->Advance(1s);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(synced());
  sync.Stop();
}

TEST_F(OrderSyncTest, StopCancelsASlowSendWithoutCountingIt) {
  CaptureSales(1);
  fakes::Reply slow = Json(201, kPlacedTemplate);
  slow.delay = 5s;
  ServeOrders({slow});
  // A limit longer than the reply's delay: only the stop can end the send.
  auto sync = std::make_unique<OfflineOrderSync>(OrderSyncDeps{.Queue = queue_,
                                                               .Orders = [this] { return orders_; },
                                                               .Reachability = reachability_,
                                                               .Bus = bus_,
                                                               .Logger = log_.Logger(),
                                                               .Clock = clock_.get(),
                                                               .RequestLimit = 30s});
  sync->Start(ctx_);
  Reachable("reachable");
  // Makes sure that the send is under way before Stop is called.
  ASSERT_TRUE(server_->WaitForRequests(1, 5s));
  const auto stop_began = std::chrono::steady_clock::now();
  sync->Stop();
  // Under the 5 s delay of the reply, so a Stop that waited for the answer would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - stop_began, 4s);
  const auto row = Rows()[0];
  // The send was cut off without an answer, so the row keeps the mark it had while being sent and
  // no try is charged.
  EXPECT_EQ(row.Status, offline_orders::Status::kSyncing);
  EXPECT_EQ(row.Attempts, 0);
  EXPECT_TRUE(log_.Has("offline order sync stopped"));
}

}  // namespace
}  // namespace qb::offline_sync
