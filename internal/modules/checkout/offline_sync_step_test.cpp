/*
 * Drives SyncQueuedOrder with scripted backend replies and a queue table in a database, and checks
 * both the outcome it returns and what the row holds afterwards. Queued puts one sale in the queue
 * and Row reads it back, so the assertions see stored state and not the caller's copy.
 * Reachability, the sign-in and the context are the levers for stopping a send before or during
 * its request. The outcome and the attempt count are checked apart, because two kRetried results
 * can differ in whether a try was spent.
 */
#include "internal/modules/checkout/offline_sync_step.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/modules/checkout/testing/order_fixture.h"

namespace qb::checkout {
namespace {

using testing::Json;

// The 42 is the StoreID that Queued gives its row; a row with another store would miss the
// scripted replies.
constexpr const char* kPlacePath = "/v1/api/orders/42/place-order/";
// A full acceptance with a stock shortfall, so one body serves both the plain kSynced cases and
// the check that order id, number and flag reach the row.
constexpr const char* kPlaced =
    R"({"id": "ord-1", "order_number": "1001", "total_price": "15.00", "status": "paid",
        "total_price_currency": "NGN", "stock_conflict_pending": true, "stock_conflict_items": [{"sku": "A"}]})";

// Short, so that a reply held past it keeps the test quick.
constexpr auto kLimit = std::chrono::milliseconds(500);

class SyncStepTest : public testing::OrderTest {
 protected:
  // The body repeats the row's own key, without which the sale would be failed as damaged before
  // it was posted.
  offline_orders::OfflineOrder Queued() {
    offline_orders::OfflineOrder row;
    row.IdempotencyKey = "key-1";
    row.LocalRef = "OFFLINE-AB12";
    row.StoreID = "42";
    row.Payload = R"({"idempotency_key":"key-1","placed_via":"brenk"})";
    EXPECT_TRUE(queue_->Enqueue(ctx_, row));
    return row;
  }
  // Looks the row up by key, so it depends on a test keeping a single row named key-1 in the
  // table.
  offline_orders::OfflineOrder Row() { return queue_->GetByIdempotencyKey(ctx_, "key-1").value().value(); }
};

// Only a refusal spends a try; whatever a later try can pass spends none.
TEST_F(SyncStepTest, OutcomesOfOneRow) {
  // One reply and what it must leave behind: the outcome returned, the row's status, and the tries
  // counted from a fresh row's zero.
  struct Case {
    const char* name;
    fakes::Reply reply;
    SyncStepOutcome outcome;
    offline_orders::Status status;
    std::int64_t attempts;
  };
  const std::vector<Case> cases = {
      {"placed", Json(201, kPlaced), SyncStepOutcome::kSynced, offline_orders::Status::kSynced, 0},
      {"bad request", Json(400, R"({"detail": "bad body"})"), SyncStepOutcome::kRefused, offline_orders::Status::kFailed, 1},
      {"validation messages", Json(422, R"({"errors": ["Product 9 is not sold here"]})"), SyncStepOutcome::kRefused,
       offline_orders::Status::kFailed, 1},
      {"conflict with a final code", Json(409, R"({"code": "already_cancelled"})"), SyncStepOutcome::kRefused,
       offline_orders::Status::kFailed, 1},
      {"no reply", fakes::Reply{.drop = true}, SyncStepOutcome::kRetried, offline_orders::Status::kQueued, 0},
      {"no reply within the limit", {.status = 201, .body = kPlaced, .delay = std::chrono::seconds(3)},
       SyncStepOutcome::kRetried, offline_orders::Status::kQueued, 0},
      {"unavailable", Json(503, "{}"), SyncStepOutcome::kRetried, offline_orders::Status::kQueued, 0},
      {"server error", Json(500, R"({"detail": "boom"})"), SyncStepOutcome::kRetried, offline_orders::Status::kQueued, 0},
      {"time-out", Json(408, "{}"), SyncStepOutcome::kRetried, offline_orders::Status::kQueued, 0},
      {"rate limited", Json(429, "{}"), SyncStepOutcome::kRetried, offline_orders::Status::kQueued, 0},
      {"unauthorised", Json(401, "{}"), SyncStepOutcome::kRetried, offline_orders::Status::kQueued, 1},
      {"forbidden", Json(403, "{}"), SyncStepOutcome::kRetried, offline_orders::Status::kQueued, 1},
      {"unprocessable without messages", Json(422, R"({"detail": "bad body"})"), SyncStepOutcome::kRetried,
       offline_orders::Status::kQueued, 1},
      {"conflict without a final code", Json(409, R"({"code": "busy"})"), SyncStepOutcome::kRetried,
       offline_orders::Status::kQueued, 1},
  };
  // One service runs through the whole table, so what a case leaves behind has to be reset at the
  // top of the loop.
  auto service = NewService();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse key-1, and Row finds the sale by that key, so the previous case's row has to
    // go first.
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM offline_orders"));
    // Starts the case with the backend judged online; otherwise the step would return kStopped
    // without posting.
    reachability_->Observe(true);
    server_->Script("POST", kPlacePath, {c.reply});
    // With kLimit at 500 ms, the reply delayed by 3 s comes too late: its 201 is not seen, and the
    // case must end as kRetried with 0 attempts.
    EXPECT_EQ(SyncQueuedOrder(ctx_, *service, *queue_, Queued(), log_.Logger(), kLimit).Outcome, c.outcome);
    const auto row = Row();
    EXPECT_EQ(row.Status, c.status);
    EXPECT_EQ(row.Attempts, c.attempts);
  }
  // The table now holds the last case, the 409 with code "busy", whose retry must have kept an
  // error text. The log line comes from the refused cases earlier in the table, since a retry does
  // not write it.
  const auto row = Row();
  EXPECT_FALSE(row.LastError->empty());
  EXPECT_TRUE(log_.Has("offline order rejected by backend — needs attention"));
}

// The key lives only inside the body: a body that cannot carry the row's own
// key to the backend is never posted, whatever the backend would make of it.
TEST_F(SyncStepTest, ADamagedStoredSaleIsFailedAndNeverSent) {
  // The payloads break the body at different depths: bytes that are not UTF-8, text that is not
  // JSON, JSON that is not an object, and objects whose key is absent, different or not a string.
  struct Case {
    const char* name;
    std::string payload;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not text", "{\"idempotency_key\":\"key-1\",\"notes\":\"\xFF\xFE\"}"},
      {"not JSON", R"({"idempotency_key":"key-1",)"},
      {"an array", R"([{"idempotency_key":"key-1"}])"},
      {"a string", R"("key-1")"},
      {"an object without the key", R"({"placed_via":"brenk"})"},
      {"another row's key", R"({"idempotency_key":"key-2"})"},
      {"the key as a number", R"({"idempotency_key":1})"},
  };
  auto service = NewService();
  // An acceptance is scripted on purpose: if a damaged body were posted after all, the step would
  // report kSynced and the case would fail.
  server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM offline_orders"));
    reachability_->Observe(true);
    // Built by hand because Queued stores a sound body; apart from the payload the row is the
    // same.
    offline_orders::OfflineOrder row;
    row.IdempotencyKey = "key-1";
    row.LocalRef = "OFFLINE-AB12";
    row.StoreID = "42";
    row.Payload = c.payload;
    ASSERT_TRUE(queue_->Enqueue(ctx_, row));
    EXPECT_EQ(SyncQueuedOrder(ctx_, *service, *queue_, Row(), log_.Logger(), kLimit).Outcome,
              SyncStepOutcome::kRefused);
    EXPECT_EQ(Row().Status, offline_orders::Status::kFailed);
    EXPECT_EQ(Row().LastError, "stored sale is damaged");
  }
  // Checked after the loop, so it covers the eight payloads together.
  EXPECT_TRUE(server_->Requests().empty());
}

// Two passes over one sale: the first meets a 503, the second takes the row from ListUnsynced as a
// sync run would and gets the 201.
TEST_F(SyncStepTest, ABriefOutageLeavesTheSaleForTheNextPass) {
  auto service = NewService();
  Queued();
  server_->Script("POST", kPlacePath, {Json(503, "{}"), Json(201, kPlaced)});
  EXPECT_EQ(SyncQueuedOrder(ctx_, *service, *queue_, Row(), log_.Logger()).Outcome, SyncStepOutcome::kRetried);
  auto listed = queue_->ListUnsynced(ctx_, 100);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].Attempts, 0) << "an outage spends no try";
  EXPECT_TRUE((*listed)[0].LastError) << "kept for staff to read";
  // Marks the backend as reachable again before the second pass, because a row is left untouched
  // while it is judged offline.
  reachability_->Observe(true);
  EXPECT_EQ(SyncQueuedOrder(ctx_, *service, *queue_, (*listed)[0], log_.Logger()).Outcome, SyncStepOutcome::kSynced);
  EXPECT_EQ(Row().Status, offline_orders::Status::kSynced);
  // An outage must not raise the alarm meant for staff, even though it left an error on the row.
  EXPECT_FALSE(log_.Has("offline order rejected by backend — needs attention"));
}

// A refusal that is not final fails the sale on its twelfth try, for staff;
// an outage then spends nothing however long it lasts.
TEST_F(SyncStepTest, TheLastRefusedTryFailsTheSaleAndAnOutageNeverDoes) {
  auto service = NewService();
  Queued();
  // Sets the row one refusal short of the limit: 11 tries are spent, so the next one that counts
  // is the twelfth.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE offline_orders SET attempts = 11"));
  server_->Script("POST", kPlacePath, {Json(503, "{}")});
  // Twenty outages against one remaining try: if a 503 spent a try, the first pass would already
  // fail the sale and the loop would stop there.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(SyncQueuedOrder(ctx_, *service, *queue_, Row(), log_.Logger()).Outcome, SyncStepOutcome::kRetried);
  }
  EXPECT_EQ(Row().Attempts, 11);
  EXPECT_EQ(Row().Status, offline_orders::Status::kQueued);
  // A 403 is not final by itself, as the outcome table shows with 0 tries spent; here the same
  // status takes attempts from 11 to 12 and the row to kFailed.
  server_->Script("POST", kPlacePath, {Json(403, R"({"detail": "Till closed."})")});
  EXPECT_EQ(SyncQueuedOrder(ctx_, *service, *queue_, Row(), log_.Logger()).Outcome, SyncStepOutcome::kRefused);
  EXPECT_EQ(Row().Attempts, 12);
  EXPECT_EQ(Row().Status, offline_orders::Status::kFailed);
  // Searches for the backend's wording inside the stored error, so text around it does not matter.
  EXPECT_NE(Row().LastError.value_or("").find("Till closed."), std::string::npos);
}

// Checks the result handed to the caller and the stored row separately, since both carry the order
// number and the stock flag.
TEST_F(SyncStepTest, SyncedRowKeepsTheBackendsOrder) {
  server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  const SyncStepResult synced = SyncQueuedOrder(ctx_, *NewService(), *queue_, Queued(), log_.Logger());
  ASSERT_EQ(synced.Outcome, SyncStepOutcome::kSynced);
  EXPECT_EQ(synced.OrderNumber, "1001");
  EXPECT_TRUE(synced.StockFlagged);
  const auto row = Row();
  EXPECT_EQ(row.SyncedOrderID, "ord-1");
  EXPECT_EQ(row.SyncedOrderNumber, "1001");
  EXPECT_TRUE(row.StockFlagged);
}

// An outage, or a till left on the sign-in screen, never uses up a paid
// sale's tries.
TEST_F(SyncStepTest, NoTryCountsWhileOfflineSignedOutOrCancelled) {
  // The same copy of the row is used for the three sends; that works because the first two must
  // leave the stored row unchanged.
  const auto queued = Queued();
  reachability_->Observe(false);
  EXPECT_EQ(SyncQueuedOrder(ctx_, *NewService(), *queue_, queued, log_.Logger()).Outcome, SyncStepOutcome::kStopped);
  reachability_->Observe(true);
  // Reachability is set back to true first, so the missing sign-in alone has to cause this
  // kStopped.
  client_->ClearUserToken();
  EXPECT_EQ(SyncQueuedOrder(ctx_, *NewService(), *queue_, queued, log_.Logger()).Outcome, SyncStepOutcome::kStopped);
  SignIn();
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(Row().Status, offline_orders::Status::kQueued);
  EXPECT_EQ(Row().Attempts, 0);

  reachability_->Observe(true);
  // The reply is held for 5 s, well inside the default limit of 30 s, so it is the cancel and not
  // the limit that ends the try.
  server_->Script("POST", kPlacePath, {{.status = 201, .body = kPlaced, .delay = std::chrono::seconds(5)}});
  auto [cancellable, cancel] = WithCancel(ctx_);
  std::jthread canceller([&, cancel = cancel] {
    // Waits until the request has reached the server. A cancel before that could stop the step
    // before the row was marked, and the kSyncing check below would not hold.
    ASSERT_TRUE(server_->WaitForRequests(1, std::chrono::seconds(5)));
    cancel();
  });
  EXPECT_EQ(SyncQueuedOrder(cancellable, *NewService(), *queue_, queued, log_.Logger()).Outcome,
            SyncStepOutcome::kStopped);
  const auto row = Row();
  // The row keeps the mark it got before the send, because nothing is recorded once the caller's
  // context has ended.
  EXPECT_EQ(row.Status, offline_orders::Status::kSyncing);
  EXPECT_EQ(row.Attempts, 0);
}

}  // namespace
}  // namespace qb::checkout
