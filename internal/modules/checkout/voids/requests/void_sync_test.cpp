/*
 * Runs whole sync passes of a restored manager against a scripted backend and a clock the test
 * moves by hand. Most tests save records, script the replies, restore a manager and call SyncOnce,
 * then compare the requests the server saw with the phase, error and attempts of the record.
 * Records have to be saved before the restore, as the manager works from what it loaded then.
 * Moving the clock between passes is what makes held or backed-off voids due.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "internal/modules/checkout/testing/void_backend_fixture.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using testing::JsonReply;
using testing::VoidJSON;

using testing::kVoidPath;

class VoidSyncTest : public testing::VoidBackendTest {
 protected:
  // A void of sale o-1 that Ada asked for, in the given phase.
  VoidRecord Queued(std::string crid, std::string phase, std::string order_id = "o-1") {
    // UpdatedAt lies an hour back, past the longest wait of ten minutes, so nothing is held on the
    // first pass. SlipPrinted is set so that no slip is owed; the test about slips clears it.
    return {.ClientRequestID = std::move(crid), .Kind = "order", .StoreID = "s-1", .OrderID = order_id,
            .OrderNumber = "#" + order_id, .ReasonCode = "wrong_items", .Phase = phase,
            .Offline = phase == "queued_offline", .OccurredAt = clock_.Now() - 1h, .RequestedBy = "Ada",
            .RequestedEmail = "ada@example.com", .RequestedID = "7", .SlipPrinted = true,
            .CreatedAt = clock_.Now() - 1h, .UpdatedAt = clock_.Now() - 1h};
  }
  // A manager restored from what is stored.
  std::unique_ptr<VoidManager> Restored() {
    auto m = Manager(BackendDeps());
    EXPECT_TRUE(m->Restore(ctx_));
    return m;
  }
  // Void calls of one method, in the order the server recorded them.
  std::vector<fakes::RecordedRequest> Calls(std::string_view method) const {
    std::vector<fakes::RecordedRequest> found;
    for (auto& call : VoidCalls()) {
      if (call.method == method) found.push_back(std::move(call));
    }
    return found;
  }
  std::vector<fakes::RecordedRequest> Posts() const { return Calls("POST"); }
  std::vector<fakes::RecordedRequest> Gets() const { return Calls("GET"); }
};

TEST_F(VoidSyncTest, AnOfflineVoidGoesOutWithDeviceProofAndBacksOffUpToTenMinutes) {
  Save(Queued("c-1", "queued_offline"));
  server_->Script("POST", kVoidPath, {JsonReply(503, "{}")});
  auto m = Restored();
  m->SyncOnce(ctx_);
  auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  // An offline void carries the device token as well as the signed-in user's own tokens.
  EXPECT_EQ(posts[0].Header("X-Brenk-Device-Token"), "device-access");
  EXPECT_EQ(posts[0].Header("Authorization"), "id-token-7");
  EXPECT_EQ(posts[0].Header("X-Session-Token"), "session-7");
  const nlohmann::json body = Body(posts[0]);
  EXPECT_EQ(body["offline"], true);
  // The body names the cashier who made the void, which matters because an offline void may go out
  // under another person's sign-in.
  EXPECT_EQ(body["acting_cashier_email"], "ada@example.com");
  EXPECT_TRUE(body["occurred_at"].is_string());

  std::size_t sent = 1;
  // Each wait is probed twice, one second early and exactly when due. The delays follow 30 s
  // doubled per failure: the fifth failure gives 480 s, and the sixth would give 960 s but is
  // capped at 600 s.
  for (auto delay : {30s, 60s, 120s, 240s, 480s, 600s, 600s}) {
    clock_.Advance(delay - 1s);
    m->SyncOnce(ctx_);
    EXPECT_EQ(Posts().size(), sent) << "backing off " << delay.count() << "s";
    clock_.Advance(1s);
    m->SyncOnce(ctx_);
    EXPECT_EQ(Posts().size(), ++sent) << "due after " << delay.count() << "s";
  }
  // Eight sends in all, the first one and one for each of the seven waits, and every one counts as
  // an attempt.
  EXPECT_EQ(m->Record("c-1")->Attempts, static_cast<std::int64_t>(sent));
  EXPECT_EQ(m->Record("c-1")->Phase, "queued_offline");
  EXPECT_TRUE(log_.Has("offline void not sent; backing off"));
}

TEST_F(VoidSyncTest, ThreeNotFoundAnswersInARowStrandAnOfflineVoidOnly) {
  Save(Queued("c-off", "queued_offline"));
  Save(Queued("c-req", "queued_request", "o-2"));
  // The 503 in third place breaks the first run of two, so the count begins again at the 410 and
  // reaches three only with the sixth answer.
  server_->Script("POST", kVoidPath,
                  {JsonReply(404, "{}"), JsonReply(404, "{}"), JsonReply(503, "{}"), JsonReply(410, "{}"),
                   JsonReply(404, "{}"), JsonReply(404, "{}")});
  server_->Script("POST", "/v1/api/orders/s-1/o-2/actions/void/", {JsonReply(404, "{}")});
  auto m = Restored();
  for (int pass = 1; pass <= 5; ++pass) {
    m->SyncOnce(ctx_);
    EXPECT_EQ(m->Record("c-off")->Phase, "queued_offline") << "pass " << pass;
    // Ten minutes is at least as long as any backoff, so the offline void is due on every pass.
    clock_.Advance(10min);
  }
  // Sixth pass: the third not-found answer in a row.
  m->SyncOnce(ctx_);
  auto stranded = m->Record("c-off");
  EXPECT_EQ(stranded->Phase, "stranded");
  EXPECT_EQ(stranded->Error, "Quarn cannot find this sale in the store it was rung up in.");
  EXPECT_EQ(stranded->Attempts, 6);
  EXPECT_TRUE(log_.Has("offline void answered not found"));
  EXPECT_TRUE(log_.Has("offline void cannot be recorded by Quarn; stopped sending"));

  clock_.Advance(10min);
  m->SyncOnce(ctx_);
  std::size_t strandedPosts = 0;
  // The request for o-2 posts to its own path and must not be counted here.
  for (const auto& post : Posts()) strandedPosts += post.path == kVoidPath;
  EXPECT_EQ(strandedPosts, 6u) << "a stranded void is never sent again";
  EXPECT_EQ(m->Record("c-req")->Phase, "queued_request") << "a request is retried on every pass";
  // Five passes in the loop and two after it. The request got 404 each time and was never
  // stranded, because only offline voids count those answers.
  EXPECT_EQ(m->Record("c-req")->Attempts, 7);
}

TEST_F(VoidSyncTest, LaterRefusalsFailARequestAndHoldAnOfflineVoid) {
  Save(Queued("c-req", "queued_request", "o-2"));
  Save(Queued("c-off", "queued_offline"));
  // A known code is turned into a sentence for staff, while the plain message in the next script
  // is shown trimmed.
  server_->Script("POST", "/v1/api/orders/s-1/o-2/actions/void/",
                  {JsonReply(409, R"({"code":"already_cancelled"})")});
  server_->Script("POST", kVoidPath, {JsonReply(400, R"({"message":"  Order locked  "})")});
  auto m = Restored();
  m->SyncOnce(ctx_);

  auto failed = m->Record("c-req");
  EXPECT_EQ(failed->Phase, "synced");
  EXPECT_EQ(failed->Status, "failed");
  EXPECT_EQ(failed->Error, "The order was already cancelled.");
  // Failing a request leaves its attempts alone; holding an offline void adds one, as checked
  // below.
  EXPECT_EQ(failed->Attempts, 0);
  auto held = m->Record("c-off");
  EXPECT_EQ(held->Phase, "queued_offline");
  EXPECT_EQ(held->Error, "Order locked");
  EXPECT_EQ(held->Attempts, 1);
  EXPECT_TRUE(log_.Has("queued void refused by Quarn"));
  EXPECT_TRUE(log_.Has("offline void refused by Quarn; kept queued"));

  clock_.Advance(10min - 1s);
  m->SyncOnce(ctx_);
  // The two posts are the first send of each record. The request has ended as failed, so only the
  // offline void could add a third.
  EXPECT_EQ(Posts().size(), 2u) << "held for ten minutes";
  clock_.Advance(1s);
  m->SyncOnce(ctx_);
  // Exactly ten minutes after the refusal the hold is over, and the offline void goes out again.
  EXPECT_EQ(Posts().size(), 3u);
}

TEST_F(VoidSyncTest, AVoidTheTillCannotProveSaysSoOnceAndIsHeld) {
  // A client that holds no device credential at all.
  client_ = std::make_shared<connect::APIClient>(server_->BaseUrl(), nullptr, logging::Discard(), "1.0.0",
                                                 httpx::NewClient(), Unowned<clock::Clock>(clock_));
  SignIn("7", "ada@example.com", "Ada");
  Save(Queued("c-off", "queued_offline"));
  auto m = Restored();
  // Taken after the restore, so that only the announcements made by the passes are counted.
  const std::size_t before = Changes();
  m->SyncOnce(ctx_);
  auto unproven = m->Record("c-off");
  EXPECT_EQ(unproven->Error, "this till could not prove itself to Quarn");
  // Nothing reached the backend, so no attempt is counted.
  EXPECT_EQ(unproven->Attempts, 0);
  EXPECT_EQ(unproven->Phase, "queued_offline");
  EXPECT_EQ(Changes(), before + 1);

  clock_.Advance(10min);
  // The hold has run out and the void is tried again, but it fails with the text the record
  // already shows.
  m->SyncOnce(ctx_);
  EXPECT_EQ(Changes(), before + 1) << "the same text again is neither saved nor announced";
  EXPECT_TRUE(Posts().empty());
  // Read from the table itself to show that the text was saved and not just kept in memory.
  std::string stored;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT error FROM order_voids WHERE client_request_id = 'c-off'").Scan(stored));
  EXPECT_EQ(stored, "this till could not prove itself to Quarn");

  // Without a device ID nothing is sent either.
  device_.clear();
  // This client does have credentials; what is missing now is the device ID.
  client_ = std::make_shared<connect::APIClient>(server_->BaseUrl(), credentials_, logging::Discard(), "1.0.0",
                                                 httpx::NewClient(), Unowned<clock::Clock>(clock_));
  SignIn("7", "ada@example.com", "Ada");
  // The last failure restarted the hold, so the clock has to move on before another try is made.
  clock_.Advance(10min);
  m->SyncOnce(ctx_);
  EXPECT_TRUE(Posts().empty());
}

TEST_F(VoidSyncTest, ARequestIsSentOnlyWhileItsRequesterIsSignedIn) {
  Save(Queued("c-req", "queued_request"));
  server_->Script("POST", kVoidPath, {JsonReply(201, VoidJSON("v1", "pending_approval"))});
  auto m = Restored();
  SignIn("8", "bo@example.com", "Bo");
  m->SyncOnce(ctx_);
  EXPECT_TRUE(Posts().empty());
  // Held marks a request that waits for its requester to sign in. Its phase does not change.
  EXPECT_TRUE(m->Records()[0].Held);

  SignIn("9", "ADA@example.com", "Ada");  // the same e-mail in another case wins over the id
  m->SyncOnce(ctx_);
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(m->Record("c-req")->Phase, "synced");
  EXPECT_FALSE(m->Records()[0].Held);
}

TEST_F(VoidSyncTest, AVoidOfAnOfflineSaleWaitsForItAndGoesOutInThePassThatFindsItSynced) {
  // The empty order id is what makes the pass look the sale up by its offline key.
  VoidRecord record = Queued("c-off", "queued_offline", "");
  record.OfflineKey = "k-1";
  record.OrderNumber = "OFF-1";
  Save(record);
  ASSERT_TRUE(db_->Exec(ctx_,
                        "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status) "
                        "VALUES ('x', 'k-1', 'OFF-1', 's-1', '{}', 'queued')"));
  server_->Script("POST", "/v1/api/orders/s-1/o-9/actions/void/", {JsonReply(201, VoidJSON("v1", "completed"))});
  auto m = Restored();
  m->SyncOnce(ctx_);
  // The sale is still queued, so there is no order to post the void against. The void counts no
  // failure and gets no backoff.
  EXPECT_TRUE(Posts().empty());

  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE offline_orders SET status = 'synced', synced_order_id = 'o-9', "
                              "synced_order_number = '1009'"));
  // No time has passed since the last pass. One pass both takes over the sale's new id and posts
  // the void to it.
  m->SyncOnce(ctx_);
  ASSERT_EQ(Posts().size(), 1u);
  auto sent = m->Record("c-off");
  EXPECT_EQ(sent->OrderID, "o-9");
  // The id is written to the target as well as to the record.
  EXPECT_EQ(sent->Target.OrderID, "o-9");
  EXPECT_EQ(sent->OrderNumber, "1009");
  EXPECT_EQ(sent->Phase, "synced");
}

TEST_F(VoidSyncTest, ThePollRunsOnlyWhileAVoidWaitsOnTheBackendAndOnceAfterRestore) {
  // The space and the slash show that the device id is escaped in the query, as "dev+1%2Fa".
  device_ = "dev 1/a";
  Save({.ClientRequestID = "c-done", .VoidID = "v0", .Kind = "order", .StoreID = "s-1", .Phase = "synced",
        .Status = "completed", .CreatedAt = clock_.Now()});
  // The only void is completed, so the first pass polls just because the manager was restored.
  auto m = Restored();
  m->SyncOnce(ctx_);
  m->SyncOnce(ctx_);
  auto gets = Gets();
  ASSERT_EQ(gets.size(), 1u) << "once after the restore, then nothing waits";
  EXPECT_EQ(gets[0].path, "/v1/api/orders/s-1/voids/");
  EXPECT_EQ(gets[0].query, "device_id=dev+1%2Fa&open=1");

  Save({.ClientRequestID = "c-1", .VoidID = "v1", .Kind = "order", .StoreID = "s-1", .Phase = "synced",
        .Status = "pending_approval", .CreatedAt = clock_.Now()});
  Save({.ClientRequestID = "c-2", .VoidID = "v2", .Kind = "order", .StoreID = "s-1", .Phase = "synced",
        .Status = "approved", .CreatedAt = clock_.Now()});
  // The list answers for v1 only, so v2 has to be asked for by its own path.
  server_->Script("GET", "/v1/api/orders/s-1/voids/", {JsonReply(200, "[" + VoidJSON("v1", "approved") + "]")});
  server_->Script("GET", "/v1/api/orders/s-1/voids/v2/", {JsonReply(200, R"({"void":)" + VoidJSON("v2", "rejected") + "}")});
  // A new manager is needed to load the two records saved after the first restore.
  m = Restored();
  m->SyncOnce(ctx_);
  EXPECT_EQ(m->Record("c-1")->Status, "approved");
  EXPECT_EQ(m->Record("c-2")->Status, "rejected");
  gets = Gets();
  // One call from the first manager, then the list and the single lookup from the second.
  ASSERT_EQ(gets.size(), 3u);
  EXPECT_EQ(gets[2].path, "/v1/api/orders/s-1/voids/v2/") << "only the void the list left out";
}

TEST_F(VoidSyncTest, AnOfflinePassOnlyPrintsOwedSlips) {
  VoidRecord record = Queued("c-off", "queued_offline");
  // The slip is owed again, so there is something for the pass to print.
  record.SlipPrinted = false;
  Save(record);
  auto m = Restored();
  GoOffline();
  m->SyncOnce(ctx_);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM receipt_jobs"), 1);
  EXPECT_TRUE(m->Record("c-off")->SlipPrinted);
  // The void itself stays unsent, as the pass ends after the slips while the till is offline.
  EXPECT_TRUE(VoidCalls().empty());
}

TEST_F(VoidSyncTest, AFirstSendAndAPassNeverPostOneRecordTwice) {
  fakes::Reply slow = JsonReply(201, VoidJSON("v1", "pending_approval"));
  // The delay keeps the first send open long enough for a pass to run beside it.
  slow.delay = 300ms;
  server_->Script("POST", kVoidPath, {slow});
  auto m = Manager(BackendDeps());
  VoidTarget sale{.OrderID = "o-1", .OrderNumber = "#o-1", .Status = "completed"};
  std::thread dialog([&] { EXPECT_TRUE(m->RequestOrderVoid(ctx_, "wrong_items", "", sale).Outcome); });
  // Waiting for the request to arrive makes sure the pass below starts while the first send is
  // under way.
  ASSERT_TRUE(server_->WaitForRequests(1, 5s));
  m->SyncOnce(ctx_);  // the record is in "sending" while its first send runs
  dialog.join();
  // By now the first send has returned and its answer is bound to the record, so there is nothing
  // left to post.
  m->SyncOnce(ctx_);
  EXPECT_EQ(Posts().size(), 1u);
}

}  // namespace
}  // namespace qb::checkout
