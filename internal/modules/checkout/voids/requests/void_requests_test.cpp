/*
 * Runs order and tab voids through a manager wired to a scripted backend. Each test scripts the
 * replies, makes the request, then compares what came back in the outcome, what stayed in
 * order_voids and which calls the backend recorded. Reachability decides whether a request goes
 * out or waits on the till, and SyncOnce stands for the later pass that sends again. The manager
 * keeps records in memory as well as in the table, so a test that needs a clean start or a stored
 * record builds a new manager.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/checkout/tabs/draft_tab.h"
#include "internal/modules/checkout/testing/void_backend_fixture.h"
#include "internal/modules/checkout/voids/texts/void_refusal.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using testing::JsonReply;
using testing::VoidJSON;

using testing::kVoidPath;

class VoidRequestTest : public testing::VoidBackendTest {
 protected:
  // The base fixture is set up first, because the manager is built from its dependencies.
  void SetUp() override {
    VoidBackendTest::SetUp();
    manager_ = Manager(BackendDeps());
  }

  // A cash sale Ada rang an hour ago, in her open shift.
  VoidTarget Sale(std::string order_id = "o-1") {
    // With the default id this gives order "o-1" with number "#o-1", paid in full by one cash
    // payment. Tests change a single field of it, so the changed field is what decides the result.
    return {.OrderID = order_id,
            .OrderNumber = "#" + order_id,
            .CreatedByID = "7",
            .CreatedAt = clock_.Now() - 1h,
            .Status = "completed",
            .Total = "10",
            .Currency = "NGN",
            .Items = {{.Name = "Jollof", .Quantity = "1", .UnitPrice = "10", .Total = "10", .ProductID = "p1"}},
            .Payments = {{.ID = "p1", .Method = "cash", .Name = "Cash", .Amount = "10", .Paid = true}}};
  }
  DraftTab Tab(std::string kitchen_ref) {
    // The label is only spaces on purpose: the tab test expects it to reach the backend as "Open
    // tab".
    DraftTab tab{.ID = "tab-1", .Label = "  ", .CreatedAt = clock_.Now()};
    tab.Snapshot.StationReference = std::move(kitchen_ref);
    return tab;
  }
  // Counts rows in any phase, so 0 means that no trace of a request was kept, not merely that none
  // is waiting.
  std::int64_t Rows() { return Count("SELECT COUNT(*) FROM order_voids"); }

  std::unique_ptr<VoidManager> manager_;
};

// A refusal must come before anything is written or sent, since a stored request could later go
// out in a sync pass.
TEST_F(VoidRequestTest, EachRefusalStoresAndSendsNothing) {
  VoidTarget refunded = Sale();
  // The padding and the capital letter check that the status is still recognised as refunded.
  refunded.Status = " Refunded ";
  VoidTarget marketplace = Sale();
  marketplace.Marketplace = true;
  // Reason codes are matched exactly: "other" is known and its blank note is refused, while
  // "Other" is no known reason even with a note.
  struct Case {
    std::string reason, note;
    VoidTarget target;
    bool noStore;
    std::string want;
  } cases[] = {
      {"other", "   ", Sale(), false, "add a note for Other"},
      {"Other", "note", Sale(), false, "choose a reason"},
      {"wrong_items", "", refunded, false, "this order is already cancelled"},
      {"wrong_items", "", marketplace, false, "use Reject in Incoming orders for marketplace orders"},
      {"wrong_items", "", Sale(), true, "no store selected"},
  };
  for (const Case& c : cases) {
    // The session is set anew for each case, so that only the case with noStore runs without a
    // store.
    staff_->SetSession("session-7", *staff_->User(),
                       c.noStore ? auth::StoreInfo{} : auth::StoreInfo{.ID = "s-1", .Currency = "NGN"});
    VoidRequestOutcome got = manager_->RequestOrderVoid(ctx_, c.reason, c.note, c.target);
    ASSERT_FALSE(got.Outcome) << c.want;
    EXPECT_EQ(got.Outcome.error().Message(), c.want);
  }
  // The last case left the session without a store, so staff sign in again before the tab is
  // tried; the tab must fail for its missing kitchen reference alone.
  SignIn("7", "ada@example.com", "Ada");
  EXPECT_EQ(manager_->RequestTabVoid(ctx_, "wrong_items", "", Tab("")).Outcome.error().Message(),
            "this tab has no kitchen reference");
  // Both totals are taken at the end and so cover the five order refusals and the tab refusal
  // together.
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(VoidCalls().empty());
}

TEST_F(VoidRequestTest, AnOnlineVoidIsSentWithStaffHeadersAndFollowsTheAnswer) {
  // Here the void is nested under "void"; other tests answer with the bare void object, and both
  // forms are accepted.
  server_->Script("POST", kVoidPath,
                  {JsonReply(201, "{\"void\":" + VoidJSON("v1", "pending_approval", "\"order_id\":\"o-1\"") + "}")});
  VoidRequestOutcome got = manager_->RequestOrderVoid(ctx_, "wrong_items", "  rang twice ", Sale());
  ASSERT_TRUE(got.Outcome) << got.Outcome.error().Message();
  // Phase is the till's own progress and Status is the backend's word, so a void can be synced
  // while its approval is still pending.
  EXPECT_EQ(got.Record.Phase, "synced");
  EXPECT_EQ(got.Record.VoidID, "v1");
  EXPECT_EQ(got.Record.Status, "pending_approval");

  auto calls = VoidCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Header("Authorization"), "id-token-7");
  EXPECT_EQ(calls[0].Header("X-Session-Token"), "session-7");
  EXPECT_FALSE(calls[0].Header("X-Brenk-Device-Token")) << "only a void carried out here proves the device";
  // The request id is made during the call, so it is spliced in from the returned record.
  // Comparing parsed JSON ignores key order but still requires occurred_at to be present as null,
  // and the note to have lost its outer spaces.
  EXPECT_EQ(Body(calls[0]), nlohmann::json::parse(R"({"reason_code":"wrong_items","reason_note":"rang twice",
      "client_request_id":")" + got.Record.ClientRequestID + R"(","device_id":"dev-1","offline":false,
      "occurred_at":null})"));
  EXPECT_EQ(Rows(), 1);
}

// First answers fall into three groups. A clear refusal (refund_exists, or a 400) removes the
// record. An unclear one (a conflict with another code, a 503, or a 200 without a void) keeps it
// in "sending" with one attempt counted. A void_in_progress conflict that carries a void replaces
// the till's request with the backend's void.
TEST_F(VoidRequestTest, EveryKindOfFirstAnswer) {
  const std::string kUnconfirmed = ErrVoidUnconfirmed.Message();
  struct Case {
    std::string name;
    fakes::Reply reply;
    std::string wantError;  // empty: none
    std::string wantPhase;  // of the one record left; empty: none left
    std::int64_t wantAttempts;
  } cases[] = {
      {"refund exists", JsonReply(409, R"({"code":"refund_exists","message":"x"})"),
       "This sale already has a refund. Ask a manager to handle it in Ostrel.", "", 0},
      {"bad request", JsonReply(400, R"({"message":"Reason not allowed"})"), "Reason not allowed", "", 0},
      {"other conflict", JsonReply(409, R"({"code":"busy"})"), kUnconfirmed, "sending", 1},
      {"server down", JsonReply(503, "{}"), kUnconfirmed, "sending", 1},
      {"not a void", JsonReply(200, R"({"ok":true})"), kUnconfirmed, "sending", 1},
      {"adopted", JsonReply(409, R"({"code":"void_in_progress","void":)" +
                                     VoidJSON("v9", "pending_approval", R"("requested_by":{"id":"3","name":"Bo"})") +
                                     "}"),
       "this order already has a void in progress", "synced", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case voids the same sale, so both the table and the manager's memory are renewed; a
    // record left by the case before would block the request.
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM order_voids"));
    manager_ = Manager(BackendDeps());
    server_->Script("POST", kVoidPath, {c.reply});
    VoidRequestOutcome got = manager_->RequestOrderVoid(ctx_, "wrong_items", "", Sale());
    EXPECT_EQ(got.Outcome ? "" : got.Outcome.error().Message(), c.wantError);
    EXPECT_EQ(Rows(), c.wantPhase.empty() ? 0 : 1);
    const auto records = manager_->Records();
    ASSERT_EQ(records.size(), c.wantPhase.empty() ? 0u : 1u);
    // Cases that leave no record end here, since records[0] would not exist.
    if (records.empty()) continue;
    EXPECT_EQ(records[0].Phase, c.wantPhase);
    EXPECT_EQ(records[0].Attempts, c.wantAttempts);
    // The caller is handed the record that was kept, which in the adopted case is the backend's
    // void.
    EXPECT_EQ(got.Record.ClientRequestID, records[0].ClientRequestID);
  }
  // Reads what the last case left in the manager, so "adopted" has to stay at the end of the
  // table.
  const auto adopted = manager_->Records();
  // The key is made from the backend's void id: v9 becomes "adopted-v9".
  EXPECT_EQ(adopted[0].ClientRequestID, "adopted-v9");
  EXPECT_EQ(adopted[0].RequestedBy, "Bo");
  EXPECT_EQ(adopted[0].Target.OrderID, "o-1") << "the till's own target is kept";
}

TEST_F(VoidRequestTest, AVoidWhoseAnswerComesTooLateStaysPendingAndIsSentAgainUnderItsKeyUntilAnswered) {
  fakes::Reply late = JsonReply(201, "{\"void\":" + VoidJSON("v1", "pending_approval") + "}");
  // The reply takes 5s and the caller waits 100ms, so the till gives up without learning whether
  // the void was made.
  late.delay = 5s;
  server_->Script("POST", kVoidPath, {late, JsonReply(200, "{\"void\":" + VoidJSON("v1", "completed") + "}")});
  auto [timed, cancel] = WithTimeout(ctx_, 100ms);
  VoidRequestOutcome got = manager_->RequestOrderVoid(timed, "wrong_items", "", Sale());
  cancel();
  ASSERT_FALSE(got.Outcome) << "an unknown outcome is not a success";
  EXPECT_TRUE(got.Outcome.error().Is(ErrVoidUnconfirmed)) << got.Outcome.error().Message();
  EXPECT_EQ(got.Record.Phase, "sending");
  // The text stops after "phase = ", so each check below adds the phase it expects and further
  // conditions.
  const std::string row = "SELECT COUNT(*) FROM order_voids WHERE client_request_id = '" +
                          got.Record.ClientRequestID + "' AND phase = ";
  EXPECT_EQ(Count(row + "'sending' AND attempts = 1 AND void_id = ''"), 1) << "kept, with its attempt";

  // The backend answers the next pass's send of the same request.
  reachability_->Observe(true);
  manager_->SyncOnce(ctx_);
  std::vector<fakes::RecordedRequest> sent;
  // Only POSTs count as sends; any other call to the void paths is left out.
  for (fakes::RecordedRequest& call : VoidCalls()) {
    if (call.method == "POST") sent.push_back(std::move(call));
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Body(sent[1])["client_request_id"], got.Record.ClientRequestID);
  // The raw text is compared, not parsed JSON, so even a change in key order between the two sends
  // would fail.
  EXPECT_EQ(sent[1].body, sent[0].body) << "the key goes out with the body it was first sent with";
  const std::optional<VoidRecord> settled = manager_->Record(got.Record.ClientRequestID);
  ASSERT_TRUE(settled);
  EXPECT_EQ(settled->Phase, "synced");
  EXPECT_EQ(settled->Status, "completed");
  EXPECT_EQ(Count(row + "'synced' AND status = 'completed' AND void_id = 'v1'"), 1);
  // The second send updates the stored request; it does not add another row.
  EXPECT_EQ(Rows(), 1);
}

// A rejection frees a sale when the void was only asked for, but not when the till had already
// carried it out offline.
TEST_F(VoidRequestTest, ASecondVoidOfASaleIsBlockedUnlessTheFirstEndedWithoutTakingEffect) {
  server_->Script("POST", kVoidPath, {JsonReply(201, VoidJSON("v1", "pending_approval"))});
  VoidRequestOutcome first = manager_->RequestOrderVoid(ctx_, "wrong_items", "", Sale());
  ASSERT_TRUE(first.Outcome);

  VoidRequestOutcome again = manager_->RequestOrderVoid(ctx_, "wrong_items", "", Sale());
  ASSERT_FALSE(again.Outcome);
  // The error must still be recognised after a caller has wrapped it with its own text.
  EXPECT_TRUE(Wrap(again.Outcome.error(), "void dialog").Is(ErrVoidInProgress));
  // A blocked request returns the void that stands in its way, not a new record.
  EXPECT_EQ(again.Record.ClientRequestID, first.Record.ClientRequestID);
  EXPECT_EQ(VoidCalls().size(), 1u);

  manager_->ApplyWire(*parseVoidEnvelope(VoidJSON("v1", "rejected")), false);
  server_->Script("POST", kVoidPath, {JsonReply(201, VoidJSON("v2", "pending_approval"))});
  EXPECT_TRUE(manager_->RequestOrderVoid(ctx_, "wrong_items", "", Sale()).Outcome) << "after a rejection";

  // Same "rejected" status as above, but with Offline set: the till had already cancelled this
  // sale, so the rejection does not free it.
  Save({.ClientRequestID = "c-off", .Kind = "order", .StoreID = "s-1", .OrderID = "o-2", .Phase = "synced",
        .Status = "rejected", .Offline = true, .CreatedAt = clock_.Now()});
  // The record was saved behind the manager's back, so a new manager has to restore it before it
  // can block anything.
  manager_ = Manager(BackendDeps());
  ASSERT_TRUE(manager_->Restore(ctx_));
  EXPECT_TRUE(manager_->RequestOrderVoid(ctx_, "wrong_items", "", Sale("o-2")).Outcome.error().Is(ErrVoidInProgress))
      << "a void carried out here stays the sale's void";
}

// Offline, the cash sale is voided on the spot, with slip and event, while the card sale is only
// kept as a request. A sale without an order id is voided here even once the till is online.
TEST_F(VoidRequestTest, OfflineTheVoidIsCarriedOutHereOrKeptAsARequest) {
  // Online, with the shift fetched and remembered; then the backend goes away.
  EXPECT_TRUE(manager_->EvaluatePolicy(ctx_, Sale()).Self);
  GoOffline();
  VoidTarget card = Sale("o-2");
  card.Payments[0].Method = "card";
  // An empty order id with an offline key describes a sale that the backend has not received yet.
  VoidTarget neverSynced = Sale("");
  neverSynced.OfflineKey = "k-3";
  neverSynced.OrderNumber = "OFF-3";

  auto cash = manager_->RequestOrderVoid(ctx_, "wrong_items", "", Sale());
  auto byCard = manager_->RequestOrderVoid(ctx_, "wrong_items", "", card);
  ASSERT_TRUE(cash.Outcome && byCard.Outcome);
  EXPECT_EQ(cash.Record.Phase, "queued_offline");
  EXPECT_TRUE(cash.Record.Offline);
  EXPECT_TRUE(cash.Record.SlipPrinted);
  EXPECT_EQ(byCard.Record.Phase, "queued_request");
  EXPECT_FALSE(byCard.Record.SlipPrinted);
  // Two voids were made but only one slip and one event are expected, both for the cash sale,
  // because the card request has not cancelled anything yet.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM receipt_jobs"), 1);
  EXPECT_THAT(EventNames(), ::testing::Contains("order_voided").Times(1));

  reachability_->Observe(true);
  auto local = manager_->RequestOrderVoid(ctx_, "wrong_items", "", neverSynced);
  ASSERT_TRUE(local.Outcome);
  EXPECT_EQ(local.Record.Phase, "queued_offline") << "a sale not yet synced has no backend order to void";
  EXPECT_TRUE(VoidCalls().empty());
  // The third entry comes from the unsynced sale, although the till was reachable by then.
  EXPECT_EQ(log_.WithMessage("void recorded while offline").size(), 3u);
}

TEST_F(VoidRequestTest, ATabVoidSendsItsSnapshotOrWaitsAsARequest) {
  server_->Script("POST", "/v1/api/orders/s-1/tab-voids/", {JsonReply(201, VoidJSON("v5", "pending_approval"))});
  DraftTab tab = Tab("K-17");
  tab.Snapshot.Items.push_back({.ProductID = "p1", .Name = "Suya"});
  auto sent = manager_->RequestTabVoid(ctx_, "customer_changed_mind", "", tab);
  ASSERT_TRUE(sent.Outcome);
  EXPECT_EQ(sent.Record.Phase, "synced");
  auto calls = VoidCalls();
  ASSERT_EQ(calls.size(), 1u);
  const nlohmann::json body = Body(calls[0]);
  EXPECT_EQ(body["client_ref"], "K-17");
  EXPECT_EQ(body["snapshot"]["label"], "Open tab");
  // With no stations the list is sent as an empty array, not as null or left out.
  EXPECT_EQ(body["snapshot"]["station_ids"], nlohmann::json::array());
  EXPECT_EQ(body["snapshot"]["items"][0]["name"], "Suya");
  EXPECT_TRUE(manager_->RequestTabVoid(ctx_, "customer_changed_mind", "", tab).Outcome.error().Is(ErrVoidInProgress));

  GoOffline();
  // Only the tab id changes and the kitchen reference stays K-17, so it is the id that decides
  // whether a tab already has a void.
  tab.ID = "tab-2";
  auto queued = manager_->RequestTabVoid(ctx_, "customer_changed_mind", "", tab);
  ASSERT_TRUE(queued.Outcome);
  EXPECT_EQ(queued.Record.Phase, "queued_request");
  // Even offline a tab void is only a request; Offline marks voids that the till carried out
  // itself.
  EXPECT_FALSE(queued.Record.Offline);
  EXPECT_EQ(VoidCalls().size(), 1u);
}

}  // namespace
}  // namespace qb::checkout
