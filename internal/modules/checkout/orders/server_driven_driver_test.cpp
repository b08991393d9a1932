/*
 * The driver runs here against a scripted HTTP server through the real API client transport, so
 * the tests check the paths and bodies on the wire as well as the results. The fixture signs in
 * and builds the driver, and its helpers script the first two steps and start a payment with fixed
 * arguments. The cases cover a full payment, a failure at the first and at the second step, and
 * the reader list with good, failing and partly unreadable replies.
 */
#include "internal/modules/checkout/orders/server_driven_driver.h"

#include <gtest/gtest.h>

#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::checkout {
namespace {

using connect::testing::Json;
using decimal::Decimal;

// Ends in a slash so that a step name can be appended; 42 is the store ID that Collect passes.
constexpr const char* kBase = "/v1/api/payment/card-present/42/";

class CardPresentTest : public connect::testing::ClientTest {
 protected:
  // The base set-up and the sign-in come first, because the driver is built on the fixture's
  // client and log.
  void SetUp() override {
    ClientTest::SetUp();
    SignIn();
    driver_ = std::make_unique<ServerDrivenStripeDriver>(NewAPICardReaderTransport(client_), log_.Logger());
  }
  // The intent always succeeds with "pi_1", the reference the later bodies must repeat; the reply
  // to the process step is the caller's, so that it can be made to fail. Capture is left for each
  // test to script.
  void ScriptIntentAndProcess(fakes::Reply process) {
    server_->Script("POST", std::string(kBase) + "intent",
                    {Json(200, R"({"intent_ref": "pi_1", "client_secret": "secret", "status": "created"})")});
    server_->Script("POST", std::string(kBase) + "process", {std::move(process)});
  }
  Result<CardPresentResult> Collect(std::string_view currency) {
    // The amount has three decimals on purpose: the bodies must show it rounded to "12.35".
    return driver_->CollectPayment(ctx_, "42", "o-9", "ref-9", "tmr_1", Decimal::Parse("12.345").value(),
                                   currency);
  }
  // Method, path and body of the requests from the `from`th on.
  std::vector<std::string> SentFrom(std::size_t from) const {
    // The server keeps its requests for the whole test, so a loop case passes the count taken
    // before its payment to see only its own three.
    std::vector<std::string> sent;
    const auto requests = server_->Requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
      sent.push_back(requests[i].method + " " + requests[i].path + " " + requests[i].body);
    }
    return sent;
  }

  std::unique_ptr<ServerDrivenStripeDriver> driver_;
};

// The second case changes two things at once: an empty currency must vanish from the intent body,
// and a capture that did not succeed must still come back as a result, with Succeeded() false.
TEST_F(CardPresentTest, CollectsThroughTheThreeStepsWhateverTheCaptureSays) {
  struct Case {
    std::string currency;
    std::string capture_status;
    std::string intent_body;
  };
  for (const Case& c : {
           Case{"NGN", "succeeded",
                R"({"order_ref":"ref-9","amount":"12.35","currency":"NGN","capture_mode":"automatic"})"},
           Case{"", "requires_capture", R"({"order_ref":"ref-9","amount":"12.35","capture_mode":"automatic"})"},
       }) {
    const std::size_t before = server_->Requests().size();
    ScriptIntentAndProcess(Json(200, R"({"status": "in_progress", "intent_ref": "pi_1"})"));
    server_->Script("POST", std::string(kBase) + "capture",
                    {Json(200, R"({"status": ")" + c.capture_status +
                                   R"(", "provider_ref": "ch_1", "payment_id": "p-1", "amount": "12.35",
                                   "card_brand": "visa", "last4": "4242"})")});
    auto result = Collect(c.currency);
    ASSERT_TRUE(result) << result.error().Message();
    EXPECT_EQ(*result, (CardPresentResult{.Status = c.capture_status, .ProviderRef = "ch_1", .PaymentID = "p-1",
                                          .Amount = "12.35", .CardBrand = "visa", .Last4 = "4242"}));
    EXPECT_EQ(result->Succeeded(), c.capture_status == "succeeded");
    // Comparing the whole list checks the order of the steps and that no further request was sent.
    EXPECT_EQ(SentFrom(before), (std::vector<std::string>{
                          "POST /v1/api/payment/card-present/42/intent " + c.intent_body,
                          R"(POST /v1/api/payment/card-present/42/process {"intent_ref":"pi_1","reader_id":"tmr_1"})",
                          R"(POST /v1/api/payment/card-present/42/capture {"intent_ref":"pi_1","order_id":"o-9"})",
                      }));
  }
  // One record per case, so the capture that did not succeed is logged too.
  EXPECT_EQ(log_.WithMessage("card-present collected").size(), 2u);
}

TEST_F(CardPresentTest, AFailedStepEndsThePayment) {
  server_->Script("POST", std::string(kBase) + "intent", {Json(400, R"({"detail": "bad amount"})")});
  auto refused = Collect("NGN");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Message().starts_with("create card-present intent: ")) << refused.error().Message();
  // Just the intent was sent: the refusal stopped the payment before the reader was involved.
  EXPECT_EQ(server_->Requests().size(), 1u);

  ScriptIntentAndProcess(Json(502, R"({"detail": "reader offline"})"));
  auto failed = Collect("NGN");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("drive reader: ")) << failed.error().Message();
  // With the reader step failed, nothing may be captured and no success may be logged.
  EXPECT_TRUE(RequestsTo(std::string(kBase) + "capture").empty());
  EXPECT_FALSE(log_.Has("card-present collected"));
}

TEST_F(CardPresentTest, ListsTheStoreReaders) {
  // The replies are used in turn: the first call gets the list, the second the 500. The slash in
  // the store ID checks the escaping.
  server_->Script("GET", "/v1/api/payment/card-present/4%2F2/readers",
                  {Json(200, R"({"readers": [{"reader_id": "tmr_1", "label": "Front", "status": "online",
                                 "device_type": "wisepos_e"}]})"),
                   Json(500, R"({"detail": "down"})")});
  auto readers = driver_->ListReaders(ctx_, "4/2");
  ASSERT_TRUE(readers) << readers.error().Message();
  EXPECT_EQ(*readers, (std::vector<CardReader>{
                          {.ReaderID = "tmr_1", .Label = "Front", .Status = "online", .DeviceType = "wisepos_e"}}));
  auto failed = driver_->ListReaders(ctx_, "4/2");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("list readers: ")) << failed.error().Message();
}

TEST_F(CardPresentTest, AnUnreadableReaderIsLeftOut) {
  // The status of "tmr_2" is an object where text is expected, which makes that record unreadable.
  // The other two lack most members and still read, so missing members alone do not drop a reader.
  server_->Script("GET", "/v1/api/payment/card-present/42/readers",
                  {Json(200, R"({"readers": [{"reader_id": "tmr_1"}, {"reader_id": "tmr_2", "status": {"online": true}},
                                             {"reader_id": "tmr_3"}]})")});
  auto readers = driver_->ListReaders(ctx_, "42");
  ASSERT_TRUE(readers) << readers.error().Message();
  ASSERT_EQ(readers->size(), 2u);
  EXPECT_EQ((*readers)[1].ReaderID, "tmr_3");
  const auto logged = log_.WithMessage("unreadable list record left out");
  ASSERT_EQ(logged.size(), 1u);
  // The log record names the reader that was dropped.
  EXPECT_NE(logged[0].find(R"("id":"tmr_2")"), std::string::npos) << logged[0];
}

}  // namespace
}  // namespace qb::checkout
