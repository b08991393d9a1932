/*
 * Follows refund legs from the cashier's confirmation to the backend's answer. Most tests restore
 * a completed void "c-1" with chosen legs, script replies for its confirm path, and then compare
 * the record in memory, the order_void_returns table, the calls sent and the events. One test
 * starts from a void made offline, where the confirmation comes before the backend knows the void
 * at all.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/checkout/testing/void_backend_fixture.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;
using testing::JsonReply;
using testing::VoidJSON;

// Holds store s-1 and void v1, so scripted replies reach only confirmations of that void.
constexpr const char* kConfirmPath = "/v1/api/orders/s-1/voids/v1/confirm-returned/";

class VoidReturnsTest : public testing::VoidBackendTest {
 protected:
  // The default status "required" makes the leg one the till still owes.
  static TillRefund Leg(std::string payment_id, std::string method, std::string status = "required") {
    return {.PaymentID = std::move(payment_id), .Method = std::move(method), .Amount = "10", .Currency = "NGN",
            .Status = std::move(status)};
  }
  // A completed void whose backend lists the given legs.
  std::unique_ptr<VoidManager> Completed(std::vector<TillRefund> legs) {
    VoidWire wire{.ID = "v1", .Status = "completed", .TillRefunds = std::move(legs)};
    // The record is stored first and then restored by a new manager. SlipPrinted is set so that
    // slipDue is false and no receipt gets mixed into these tests.
    Save({.ClientRequestID = "c-1", .VoidID = "v1", .Kind = "order", .StoreID = "s-1", .OrderID = "o-1",
          .Phase = "synced", .Status = "completed", .Wire = wire, .SlipPrinted = true, .CreatedAt = clock_.Now()});
    auto m = Manager(BackendDeps());
    EXPECT_TRUE(m->Restore(ctx_));
    return m;
  }
  // Keeps only confirmations, since a sync pass may make other void calls as well.
  std::vector<fakes::RecordedRequest> Confirms() const {
    std::vector<fakes::RecordedRequest> found;
    for (auto& call : VoidCalls()) {
      if (call.path.ends_with("/confirm-returned/")) found.push_back(std::move(call));
    }
    return found;
  }
  bool Synced(const VoidManager& m, const std::string& payment_id) {
    auto record = m.Record("c-1");
    // A missing record or leg counts as not synced; contains is asked first because at would
    // throw.
    return record && record->Returns.contains(payment_id) && record->Returns.at(payment_id).Synced;
  }
};

TEST_F(VoidReturnsTest, EachLegIsConfirmedOnceWithItsPaymentIdInTheBackendsForm) {
  // The empty body shows that the status alone confirms a leg.
  server_->Script("POST", kConfirmPath, {JsonReply(200, "")});
  auto m = Completed({Leg("42", "cash"), Leg("card-x", "card")});
  ASSERT_TRUE(m->ConfirmReturned(ctx_, "c-1", "42"));
  // The repeat and the unknown payment below both succeed without a call, which is why four
  // confirmations give two sends.
  ASSERT_TRUE(m->ConfirmReturned(ctx_, "c-1", "42"));
  ASSERT_TRUE(m->ConfirmReturned(ctx_, "c-1", "card-x"));
  ASSERT_TRUE(m->ConfirmReturned(ctx_, "c-1", "not-owed"));

  auto sent = Confirms();
  ASSERT_EQ(sent.size(), 2u);
  // An id made of digits goes out as the number 42, any other id as a string; the reference is
  // text in both.
  EXPECT_EQ(Body(sent[0]), nlohmann::json::parse(R"({"payment_id":42,"reference":"till-return:v1:42"})"));
  EXPECT_EQ(Body(sent[1]), nlohmann::json::parse(R"({"payment_id":"card-x","reference":"till-return:v1:card-x"})"));
  EXPECT_EQ(sent[0].Header("X-Session-Token"), "session-7");
  EXPECT_TRUE(Synced(*m, "42") && Synced(*m, "card-x"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_void_returns WHERE synced = 1"), 2);
  EXPECT_EQ(std::ranges::count(EventNames(), "order_refunded"), 2);
  // An unknown void is an error, unlike an unknown leg of a known void.
  EXPECT_EQ(m->ConfirmReturned(ctx_, "gone", "42").error().Message(), "this void is no longer on this till");
}

TEST_F(VoidReturnsTest, ALegConfirmedBeforeTheBackendKnewTheVoidIsOwedOnceItDoes) {
  // There is no void id and no Wire, so the owed leg comes from the sale's own paid cash payment.
  Save({.ClientRequestID = "c-off", .Kind = "order", .StoreID = "s-1", .OrderID = "o-1", .Phase = "queued_offline",
        .Offline = true, .Target = {.Payments = {{.ID = "p1", .Method = "cash", .Amount = "10", .Paid = true}}},
        .SlipPrinted = true, .CreatedAt = clock_.Now()});
  auto m = Manager(BackendDeps());
  ASSERT_TRUE(m->Restore(ctx_));
  ASSERT_TRUE(m->ConfirmReturned(ctx_, "c-off", "p1"));
  VoidReturn local = m->Record("c-off")->Returns.at("p1");
  EXPECT_TRUE(local.LocalOnly);
  EXPECT_EQ(local.Reference, "");
  EXPECT_TRUE(Confirms().empty());

  // The client request id ties the backend's void to the offline record, which has no void id to
  // match on.
  m->ApplyWire({.ID = "v1", .Status = "completed", .TillRefunds = {Leg("p1", "cash")}, .ClientRequestID = "c-off"},
               false);
  // Applying the void turns the local confirmation into one that can be sent: LocalOnly is cleared
  // and the reference now holds v1.
  VoidReturn owed = m->Record("c-off")->Returns.at("p1");
  EXPECT_FALSE(owed.LocalOnly);
  EXPECT_EQ(owed.Reference, "till-return:v1:p1");
  server_->Script("POST", kConfirmPath, {JsonReply(200, "")});
  m->SyncOnce(ctx_);
  ASSERT_EQ(Confirms().size(), 1u);
  EXPECT_TRUE(m->Record("c-off")->Returns.at("p1").Synced);
}

TEST_F(VoidReturnsTest, ARefusalMakesTheLegOwedAgainAndAnOutageKeepsItForTheNextPass) {
  // The replies are used in order: the first confirmation is refused, the second meets an outage,
  // and the sync pass gets the 200.
  server_->Script("POST", kConfirmPath,
                  {JsonReply(400, R"({"message":"Already refunded at the bank"})"), JsonReply(503, "{}"),
                   JsonReply(200, "{\"void\":" + VoidJSON("v1", "completed") + "}")});
  auto m = Completed({Leg("p1", "cash")});
  auto refused = m->ConfirmReturned(ctx_, "c-1", "p1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "Already refunded at the bank");
  EXPECT_TRUE(m->Record("c-1")->Returns.empty());
  EXPECT_EQ(m->Record("c-1")->OwedRefunds().size(), 1u);
  // The stored row goes too, so a restart would not bring the refused confirmation back.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM order_void_returns"), 0);

  // The refusal removed the leg from Returns, so this counts as a new confirmation and is sent
  // again.
  EXPECT_TRUE(m->ConfirmReturned(ctx_, "c-1", "p1")) << "an outage is no error for the card";
  EXPECT_FALSE(Synced(*m, "p1"));
  EXPECT_TRUE(log_.Has("confirm-returned not confirmed by Quarn; will retry"));
  m->SyncOnce(ctx_);
  // One call for the refusal, one for the outage and one from the sync pass.
  EXPECT_EQ(Confirms().size(), 3u);
  EXPECT_TRUE(Synced(*m, "p1"));
  EXPECT_EQ(std::ranges::count(EventNames(), "order_refunded"), 1) << "not for the refused confirmation";
}

TEST_F(VoidReturnsTest, OnlyASettledVoidCanBeDismissed) {
  server_->Script("POST", kConfirmPath, {JsonReply(200, "")});
  auto m = Completed({Leg("p1", "cash")});
  // Dismissing an open void does nothing and reports nothing, so the phase is what shows it.
  m->Dismiss("c-1");
  EXPECT_EQ(m->Record("c-1")->Phase, "synced") << "a cash leg is still owed";

  ASSERT_TRUE(m->ConfirmReturned(ctx_, "c-1", "p1"));
  m->Dismiss("c-1");
  EXPECT_EQ(m->Record("c-1")->Phase, "dismissed");
  // Records leaves dismissed voids out, while Record still finds them by id.
  EXPECT_TRUE(m->Records().empty());
  EXPECT_FALSE(m->CanVoid("o-1", "", "")) << "a dismissed void still blocks another";
  std::string stored;
  // The phase is read from the table, since it has to outlast the running manager.
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT phase FROM order_voids").Scan(stored));
  EXPECT_EQ(stored, "dismissed");
}

}  // namespace
}  // namespace qb::checkout
