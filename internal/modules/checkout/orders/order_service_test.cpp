/*
 * Checks how a cart and its tender become the body sent to the backend, how a placement ends as an
 * order, an offline capture or a refusal, and how orders are re-sent, listed and shown. The
 * payload tests need no backend and compare whole JSON text, so key order and number format count
 * as much as values. The service tests first set the scripted server, the reachability judge, the
 * tax rules and the selected store, then call the service. They look at the result and also at
 * what was left behind: requests, queue rows, bus events, analytics and log lines. The record
 * tests at the end build their values by hand.
 */
#include "internal/modules/checkout/orders/order_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "internal/modules/checkout/orders/order_error.h"
#include "internal/modules/checkout/orders/place_order_payload.h"
#include "internal/modules/checkout/testing/order_fixture.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/modules/offline_orders/topics.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;
using nlohmann::json;
using testing::Json;
using testing::kPlacePath;

// The backend's reply to a placed sale. Its total equals what the fixture's untaxed cart owes, and
// its conflict item has a space after the colon, which shows whether the item is written out
// afresh when read.
constexpr const char* kPlaced =
    R"({"id": "ord-1", "order_number": "1001", "total_price": "15.00", "status": "paid",
        "total_price_currency": "NGN", "stock_conflict_pending": true, "stock_conflict_items": [{"sku": "A"}]})";

TEST(PlaceOrderPayloadTest, ACartThatSetsEveryKey) {
  // Two lines with opposite pricing: p-1 has a variable price, so its item_price is sent even at
  // zero, while p-2 has a fixed price and sends none.
  Cart cart;
  cart.AddConfiguredItem({.PublicID = "p-1", .Name = "Juice", .Currency = "NGN", .ProductType = "MEAL",
                          .VariablePrice = true, .MinAge = 18},
                         Decimal(), std::vector<SelectedOption>{{.OptionID = "o-1", .Quantity = Decimal(0)},
                                                               {.OptionID = "o-2", .Quantity = Decimal(25, -1)}});
  // Decimal takes digits and a power of ten, so 25 and -2 make 0.25. Of the options above, o-2
  // likewise holds 2.5, and the zero quantity of o-1 goes out as "1".
  cart.SetQuantity("p-1", Decimal(25, -2));
  cart.AddItem({.PublicID = "p-2", .Name = "Cake", .Price = "10", .Currency = "NGN"});
  cart.SetCustomer(Customer{.ID = "c-9", .Name = "Bola"});
  cart.SetNotes("no ice");
  cart.SetCoupon(AppliedCoupon{.Code = "SAVE1", .DiscountAmount = Decimal(1)});
  // The coupon and the order discount leave as one figure: 1 from the coupon and 0.5 from here
  // make the "1.50" of discount_amount.
  cart.SetOrderDiscount(Decimal(5, -1), "amount");
  cart.SetServiceType("Dine-in");
  // The body gives the time in whole seconds: 14:05:09.750 is sent as 14:05:09Z, the fraction cut
  // off rather than rounded.
  ASSERT_TRUE(cart.ConfirmAgeCheck("p-1", std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(14) +
                                              std::chrono::minutes(5) + std::chrono::seconds(9) +
                                              std::chrono::milliseconds(750)));
  // Asking for the reference is what gives the cart a key, so this must come before the snapshot.
  // The next test never asks, and its bodies have no idempotency_key.
  const std::string key = cart.StationReference();
  PaymentState payment;
  // 12345 and -3 make 12.345, sent as "12.35", so a half cent rounds up. The zero split of method
  // 4 is left out of payment_methods.
  payment.Splits = {{.MethodID = 3, .Amount = Decimal(12345, -3)}, {.MethodID = 4, .Amount = Decimal()}};
  payment.UseStoreCredit = true;

  // The empty channel goes out as channel "1", and the service type "Dine-in" as "eat_in".
  EXPECT_EQ(ToJSON(buildPlaceOrderPayload(cart.Snapshot(), &payment, "")),
            R"({"cart_items":[{"product_id":"p-1","quantity":"0.25","product_type":"MEAL","item_price":"0.00",)"
            R"("options":[{"option_id":"o-1","quantity":"1"},{"option_id":"o-2","quantity":"2.5"}]},)"
            R"({"product_id":"p-2","quantity":"1","product_type":"PRODUCT"}],"customer_id":"c-9",)"
            R"("fulfillment":{"channel_id":"1"},"payment":{"discount_amount":"1.50","payment_methods":)"
            R"([{"payment_method_id":3,"amount":"12.35"}],"use_store_credit":true},"notes":"no ice",)"
            R"("coupon_code":"SAVE1","service_mode":"eat_in","idempotency_key":")" +
                key + R"(","placed_via":"brenk","age_confirmed_at":"2026-03-01T14:05:09Z",)"
                      R"("age_confirmed_method":"operator_check"})");
}

// Optional keys are omitted rather than sent as null or empty, whereas payment_methods stays as an
// empty list when there is nothing to pay with.
TEST(PlaceOrderPayloadTest, KeysLeftOut) {
  struct Case {
    const char* name;
    // Edits the prepared cart and tender before the body is built, so a case states only how it
    // differs from a plain sale.
    std::function<void(Cart&, PaymentState&)> change;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a plain cart with no tender sends only the fixed keys", [](Cart&, PaymentState&) {},
       R"({"cart_items":[{"product_id":"p-1","quantity":"2","product_type":"PRODUCT"}],)"
       R"("fulfillment":{"channel_id":"9"},"payment":{"payment_methods":[]},"placed_via":"brenk"})"},
      {"only zero splits send an empty list; takeaway is takeout",
       [](Cart& cart, PaymentState& payment) {
         cart.SetServiceType("Takeaway");
         payment.Splits = {{.MethodID = 1, .Amount = Decimal()}};
       },
       R"({"cart_items":[{"product_id":"p-1","quantity":"2","product_type":"PRODUCT"}],)"
       R"("fulfillment":{"channel_id":"9"},"payment":{"payment_methods":[]},"service_mode":"takeout",)"
       R"("placed_via":"brenk"})"},
      {"a variable price of zero sends the unit price; other service types send none",
       [](Cart& cart, PaymentState&) {
         // Drops the prepared Tea line so that the open-priced one stands alone. Its unit price,
         // 125 and -1, is 12.5 and is sent with two decimals as "12.50".
         cart.Clear();
         cart.AddConfiguredItem({.PublicID = "p-1", .Name = "Open", .VariablePrice = true}, Decimal(125, -1), {});
         cart.SetServiceType("Delivery");
       },
       R"({"cart_items":[{"product_id":"p-1","quantity":"1","product_type":"PRODUCT","item_price":"12.50"}],)"
       R"("fulfillment":{"channel_id":"9"},"payment":{"payment_methods":[]},"placed_via":"brenk"})"},
  };
  for (const Case& c : cases) {
    // A fresh cart for each case keeps one case's service type or lines out of the next. One Tea
    // raised by one gives the quantity "2" in the first two bodies.
    Cart cart;
    cart.AddItem({.PublicID = "p-1", .Name = "Tea", .Price = "2.50"});
    cart.IncrementQuantity("p-1", 1);
    PaymentState payment;
    c.change(cart, payment);
    EXPECT_EQ(ToJSON(buildPlaceOrderPayload(cart.Snapshot(), &payment, "9")), c.expected) << c.name;
  }
}

// Adds checks for captured sales to the shared fixture. The tests below rely on the fixture's
// defaults: store 42 is selected and FillCart rings up two items worth 15.00 before tax.
class OrderServiceTest : public testing::OrderTest {
 protected:
  // Holds for the first capture of a test only, as it wants exactly one queue row and one change
  // event on the bus. The local reference is 12 characters long: the 8 of "OFFLINE-", then four
  // digits or capital letters A to F, searched from position 8.
  void ExpectCaptured(const OrderResult& result) {
    EXPECT_TRUE(result.Offline);
    EXPECT_TRUE(result.ID.size() == 12 && result.ID.starts_with("OFFLINE-") &&
                result.ID.find_first_not_of("0123456789ABCDEF", 8) == std::string::npos)
        << result.ID;
    EXPECT_EQ(result.OrderNumber, result.ID);
    EXPECT_EQ(result.Status, "offline_pending");
    EXPECT_EQ(result.StationReference, "client:" + cart_.StationReference());
    EXPECT_EQ(QueuedRows(), 1);
    EXPECT_EQ(std::ranges::count(bus_->All(), offline_orders::kChanged.Key(), &events::Event::Type), 1);
  }
  // The stored body, as JSON.
  json StoredBody() {
    // Finds the row by the cart's current key, so call it before the cart is cleared or changed.
    // The outer result says whether the lookup worked and the inner one whether there is a row;
    // without either, the test is marked failed and an empty value returned.
    auto row = queue_->GetByIdempotencyKey(ctx_, cart_.StationReference());
    EXPECT_TRUE(row && *row);
    return row && *row ? json::parse((*row)->Payload) : json();
  }
};

TEST_F(OrderServiceTest, PlacesOnlineAndAnnouncesTheSale) {
  FillCart();
  server_->Script("POST", kPlacePath, {Json(201, kPlaced)});
  auto placed = NewService()->PlaceOrderResilient(ctx_, cart_, PaidInCash(), "5");
  ASSERT_TRUE(placed) << placed.error().Message();
  EXPECT_FALSE(placed->Offline);
  EXPECT_EQ(placed->ID, "ord-1");
  EXPECT_EQ(placed->OrderNumber, "1001");
  EXPECT_TRUE(placed->StockConflictPending);
  // A conflict item is kept as compact JSON text, so the space after the colon in the reply is
  // gone.
  EXPECT_EQ(placed->StockConflictItems, std::vector<std::string>{R"({"sku":"A"})"});
  EXPECT_EQ(QueuedRows(), 0);

  auto sent = RequestsTo(kPlacePath);
  ASSERT_EQ(sent.size(), 1u);
  const PaymentState paid = PaidInCash();
  // Rebuilding the body after the placement gives the same text only because placing neither
  // empties the cart nor changes its key.
  EXPECT_EQ(sent[0].body, ToJSON(buildPlaceOrderPayload(cart_.Snapshot(), &paid, "5")));
  EXPECT_EQ(json::parse(sent[0].body)["payment"]["payment_methods"],
            json::parse(R"([{"payment_method_id":3,"amount":"15.00"}])"));

  // The topic carries a shared pointer to a constant payload, and Of must be asked for exactly
  // that type.
  auto announced = bus_->Of<std::shared_ptr<const kiosk::OrderPlacedPayload>>(std::string(kiosk::kOrderPlaced.Name));
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0]->OrderID, "ord-1");
  EXPECT_EQ(announced[0]->StoreID, "42");
  EXPECT_EQ(announced[0]->Total, "15.00");
  EXPECT_EQ(announced[0]->Currency, "NGN");
  auto created = Tracked("order_created");
  ASSERT_EQ(created.size(), 1u);
  // The analytics channel is "pos", not the channel "5" the sale was placed on, and item_count is
  // a number rather than text.
  EXPECT_EQ(created[0]["properties"],
            json({{"store_id", "42"}, {"order_id", "ord-1"}, {"currency", "NGN"}, {"channel", "pos"}, {"item_count", 2}}));
  ASSERT_EQ(Tracked("checkout_paid").size(), 1u);
  EXPECT_EQ(Tracked("checkout_paid")[0]["properties"], json({{"order_id", "ord-1"}, {"currency", "NGN"}}));
  EXPECT_TRUE(log_.Has("order placed"));
}

TEST_F(OrderServiceTest, KnownOfflineCapturesWithoutARequest) {
  FillCart();
  // Must be set before PaidInCash is called, since the tender has to cover the tax as well. 7.5
  // percent of 15 is 1.125, which rounds half up to 1.13, so the sale owes 16.13.
  ruleset_ = connect::TaxRulesetWire{.Enabled = true,
                                     .RoundingStrategy = "half_up_line",
                                     .Places = 2,
                                     .Lines = {{.Rate = "7.5", .ChargeBase = "grand_total", .Label = "VAT"}}};
  reachability_->Observe(false);
  auto captured = NewService()->PlaceOrderResilient(ctx_, cart_, PaidInCash(), "");
  ASSERT_TRUE(captured) << captured.error().Message();
  ExpectCaptured(*captured);
  EXPECT_EQ(captured->TotalPrice, "16.13");  // 15 and its exclusive tax
  // A sale judged offline goes straight to the queue; even one attempt would show up here.
  EXPECT_TRUE(server_->Requests().empty());

  const json body = StoredBody();
  EXPECT_EQ(body["offline_reconciliation"], true);
  EXPECT_EQ(body["acting_cashier_email"], "ada@example.com");
  EXPECT_EQ(body["idempotency_key"], cart_.StationReference());
  std::string store, status;
  // Starts at -1 so that a column that was not read cannot pass for the expected 0.
  std::int64_t attempts = -1;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT store_id, status, attempts FROM offline_orders").Scan(store, status, attempts));
  EXPECT_EQ(store, "42");
  EXPECT_EQ(status, "queued");
  EXPECT_EQ(attempts, 0);
  auto announced = bus_->Of<std::shared_ptr<const kiosk::OrderPlacedPayload>>(std::string(kiosk::kOrderPlaced.Name));
  ASSERT_EQ(announced.size(), 1u);
  // Listeners hear of a captured sale as they do of a placed one, with the local reference
  // standing in for the backend's order id.
  EXPECT_EQ(announced[0]->OrderID, captured->ID);
  EXPECT_EQ(Tracked("order_created").size(), 1u);

  // The same sale again: one row, and the reference already given.
  auto again = NewService()->PlaceOrderResilient(ctx_, cart_, PaidInCash(), "");
  // The cart still has its key, and the queue keeps one row per key, so the second capture returns
  // the stored row's reference instead of drawing a new one.
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_TRUE(again->Offline);
  EXPECT_EQ(again->ID, captured->ID);
  EXPECT_EQ(QueuedRows(), 1);
}

TEST_F(OrderServiceTest, AFailureWithoutAReplyIsCaptured) {
  // Both replies leave the caller without an answer. The late one is a 201 that comes after the
  // wait has ended, so the sale counts as unanswered although the backend took it; its body is
  // captured under the same key and marked for reconciliation. The service's own limit is 8
  // seconds, so the 2 second delay needs the shorter limit of the fixture's settings.
  const std::vector<std::pair<const char*, fakes::Reply>> cases = {
      {"past the limit", {.status = 201, .body = kPlaced, .delay = std::chrono::milliseconds(2000)}},
      {"connection dropped", {.drop = true}},
  };
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    // Empties the queue so that the row count below speaks for this case alone.
    ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM offline_orders"));
    // The judge must see the backend as reachable again, or the sale would be captured without a
    // request and never meet the scripted failure.
    reachability_->Observe(true);
    cart_.Clear();
    FillCart();
    server_->Script("POST", kPlacePath, {reply});
    auto captured = NewService()->PlaceOrderResilient(ctx_, cart_, PaidInCash(), "");
    ASSERT_TRUE(captured) << captured.error().Message();
    EXPECT_TRUE(captured->Offline);
    EXPECT_EQ(QueuedRows(), 1);
    EXPECT_EQ(StoredBody()["offline_reconciliation"], true);
  }
  // The log runs across both cases, so two lines mean that each sale was tried and failed before
  // it was captured.
  EXPECT_EQ(log_.WithMessage("place order failed to reach backend — capturing offline").size(), 2u);
}

TEST_F(OrderServiceTest, RepliesOfFourHundredAndAboveAreNeverCaptured) {
  FillCart();
  // The errors list mixes plain text with an object holding a message. Both become entries of the
  // OrderError, in order, and the error's own text joins them with a line break.
  server_->Script("POST", kPlacePath, {Json(400, R"({"errors": ["Out of stock", {"message": "Bad price"}]})")});
  auto refused = NewService()->PlaceOrderResilient(ctx_, cart_, PaidInCash(), "");
  ASSERT_FALSE(refused);
  const OrderError* messages = refused.error().Detail<OrderError>();
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(messages->Messages, (std::vector<std::string>{"Out of stock", "Bad price"}));
  EXPECT_EQ(refused.error().Message(), "Out of stock\nBad price");

  // This reply has no errors list, so the caller gets the general "place order: " form. The
  // backend did answer, so the sale is not queued either.
  server_->Script("POST", kPlacePath, {Json(500, R"({"detail": "boom"})")});
  auto failed = NewService()->PlaceOrderResilient(ctx_, cart_, PaidInCash(), "");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("place order: ")) << failed.error().Message();
  EXPECT_EQ(QueuedRows(), 0);
  EXPECT_TRUE(bus_->All().empty());
}

TEST_F(OrderServiceTest, GuardsComeBeforeAnyRequest) {
  // One service serves all the checks up to the missing store, so the tax rules and the store
  // changed below must be read at each call and not when it is built.
  auto service = NewService();
  PaymentState none;
  // The tender is empty too, so this message shows that the cart is checked before the payment.
  EXPECT_EQ(service->PlaceOrderResilient(ctx_, cart_, none, "").error().Message(), "cart is empty");
  FillCart();
  PaymentState short_by_a_cent = PaidInCash();
  short_by_a_cent.Splits[0].Amount -= Decimal(1, -2);
  EXPECT_EQ(service->PlaceOrderResilient(ctx_, cart_, short_by_a_cent, "").error().Message(),
            "payment not complete: 0.01 remaining");
  // Paying too much is refused like paying too little, and the remainder is then negative: 15 owed
  // less 16 paid is -1.
  PaymentState overpaid = PaidInCash();
  overpaid.Splits[0].Amount += Decimal(1);
  EXPECT_EQ(service->PlaceOrderResilient(ctx_, cart_, overpaid, "").error().Message(),
            "payment not complete: -1 remaining");
  // The tender must pay the tax on top of the prices too, whatever total
  // its state was built on.
  const PaymentState untaxed = PaidInCash();
  // Set after the tender was made, so 15 is paid against 16.13 owed and 1.13 remains.
  ruleset_ = connect::TaxRulesetWire{.Enabled = true, .Places = 2, .Lines = {{.Rate = "7.5", .Label = "VAT"}}};
  EXPECT_EQ(service->PlaceOrderResilient(ctx_, cart_, untaxed, "").error().Message(),
            "payment not complete: 1.13 remaining");
  // Lifts the tax so that the 15.00 tender is exact again and the missing store is the only thing
  // left to refuse.
  ruleset_.reset();
  state_->Clear();
  EXPECT_EQ(service->PlaceOrderResilient(ctx_, cart_, PaidInCash(), "").error().Message(), "no store selected");
  // Asked before the next part, which does send a request.
  EXPECT_TRUE(server_->Requests().empty());

  // Without a queue a sale that cannot go out is not lost silently.
  SelectStore("42");
  reachability_->Observe(false);
  OrderServiceDeps deps = Deps();
  deps.Queue = nullptr;
  // This reply is needed although the judge says the backend is down: without a queue no sale is
  // judged offline, so the request goes out. It is dropped, and the capture that follows has
  // nowhere to keep the sale.
  server_->Script("POST", kPlacePath, {fakes::Reply{.drop = true}});
  auto unavailable = OrderService(deps).PlaceOrderResilient(ctx_, cart_, PaidInCash(), "");
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().Message(), "offline capture unavailable");
}

// The till holds store 42's configuration only: a sale there owes its VAT,
// and one at another store is neither sent nor captured.
TEST_F(OrderServiceTest, ASaleOwesItsOwnStoresTaxAndNoneIsTakenWithoutIt) {
  OrderServiceDeps deps = Deps();
  // Takes the place of the fixture's rules, so ruleset_ has no effect on this service.
  deps.TaxRules = [](std::string_view store_id) -> Result<std::optional<connect::TaxRulesetWire>> {
    if (store_id != "42") return Fail(ErrNoStoreConfig);
    return connect::TaxRulesetWire{.Enabled = true, .Places = 2, .Lines = {{.Rate = "7.5", .Label = "VAT"}}};
  };
  OrderService service(deps);
  FillCart();
  EXPECT_EQ(service.Payable("42", cart_.Snapshot()).value().Amount.StringFixed(2), "16.13");
  EXPECT_TRUE(Is(service.Payable("9", cart_.Snapshot()).error(), ErrNoStoreConfig));

  SelectStore("9");
  // Online the sale would be posted and offline it would be queued. Both must fail alike, so the
  // configuration is looked up before the two paths part.
  for (const bool online : {true, false}) {
    reachability_->Observe(online);
    auto placed = service.PlaceOrderResilient(ctx_, cart_, PaidInCash(), "");
    ASSERT_FALSE(placed);
    EXPECT_TRUE(Is(placed.error(), ErrNoStoreConfig)) << placed.error().Message();
  }
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(QueuedRows(), 0);
}

TEST_F(OrderServiceTest, AnotherStoresAnalyticsGetNoEvents) {
  FillCart();
  reachability_->Observe(false);
  // Passes everything on to the real sign-in except the analytics facade, so the sale itself still
  // belongs to the selected store.
  class OtherStoreFacade final : public SignIn {
   public:
    OtherStoreFacade(std::shared_ptr<SignIn> inner, analytics::Facade facade)
        : inner_(std::move(inner)), facade_(std::move(facade)) {}
    std::optional<auth::StoreInfo> Store() const override { return inner_->Store(); }
    std::optional<auth::UserInfo> User() const override { return inner_->User(); }
    analytics::Facade Analytics() const override { return facade_; }
    connect::APIClient& Client() const override { return inner_->Client(); }

   private:
    std::shared_ptr<SignIn> inner_;
    analytics::Facade facade_;
  };
  OrderServiceDeps deps = Deps();
  deps.SignIn = std::make_shared<OtherStoreFacade>(signIn_, root_.ForOperator("7", "99", ""));
  ASSERT_TRUE(OrderService(deps).PlaceOrderResilient(ctx_, cart_, PaidInCash(), ""));
  // A capture normally does track order_created, as the known-offline test shows, so it is the
  // facade of the other store that keeps the events back here.
  EXPECT_TRUE(Tracked("order_created").empty());
  EXPECT_TRUE(Tracked("checkout_paid").empty());
}

// Re-posting stored bodies: placed_via added to objects that lack it only.
TEST_F(OrderServiceTest, SyncOfflineOrderPostsTheStoredBody) {
  struct Case {
    const char* payload;
    fakes::Reply reply;
    const char* sent;
    OfflineSyncOutcome outcome;
  };
  // The stored key order survives ("b" stays ahead of "a"), spaces are dropped and placed_via is
  // added last. An existing value such as "kiosk" is left as it is.
  const std::vector<Case> cases = {
      {R"({"b": 1, "idempotency_key": "k-1", "a": [1, 2]})", Json(200, kPlaced),
       R"({"b":1,"idempotency_key":"k-1","a":[1,2],"placed_via":"brenk"})", OfflineSyncOutcome::kPlaced},
      {R"({"idempotency_key":"k-1","placed_via":"kiosk"})", Json(400, R"({"detail": "duplicate"})"),
       R"({"idempotency_key":"k-1","placed_via":"kiosk"})", OfflineSyncOutcome::kRefused},
      {R"({"idempotency_key":"k-1"})", fakes::Reply{.drop = true}, R"({"idempotency_key":"k-1","placed_via":"brenk"})",
       OfflineSyncOutcome::kRetry},
  };
  auto service = NewService();
  for (const Case& c : cases) {
    server_->Script("POST", "/v1/api/orders/s%2F1/place-order/", {c.reply});
    offline_orders::OfflineOrder row;
    // Must equal the key inside each payload above; a body whose key differs from its row's is not
    // sent and comes back as kDamaged.
    row.IdempotencyKey = "k-1";
    // The slash is escaped to %2F in the path, which also shows that the row's own store is used
    // rather than the selected one.
    row.StoreID = "s/1";
    row.Payload = c.payload;
    OfflineSyncResult result = service->SyncOfflineOrder(ctx_, row);
    EXPECT_EQ(result.Outcome, c.outcome) << c.payload;
    // The server records a request even when it drops the connection, so the body of the retry
    // case can be checked as well.
    EXPECT_EQ(server_->Requests().back().body, c.sent);
    EXPECT_EQ(result.Order.has_value(), c.outcome == OfflineSyncOutcome::kPlaced);
    EXPECT_EQ(result.Failure.has_value(), c.outcome != OfflineSyncOutcome::kPlaced);
  }
}

TEST_F(OrderServiceTest, ListsPagesAndReadsOneOrder) {
  // The space in the store id shows the escaping: it becomes %20 in the paths below.
  SelectStore("4 2");
  server_->On("GET", "/v1/api/stores/4%202/orders/", [](const fakes::RecordedRequest&) {
    return Json(200, R"({"count": 41, "results": [{"id": 5, "order_number": "A5", "total_price": 12.5,
        "customer": {"id": 1, "name": ""}, "created_by": {"id": 2, "display_name": "Ada L."}}]})");
  });
  auto service = NewService();
  auto first = service->ListOrders(ctx_, 1, "");
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(first->second, 41);
  ASSERT_EQ(first->first.size(), 1u);
  // The reply gives the id and the total as numbers, and both are kept as text. A customer with an
  // empty name is shown as "Walk-in".
  EXPECT_EQ(first->first[0].ID, "5");
  EXPECT_EQ(first->first[0].TotalPrice, "12.5");
  EXPECT_EQ(first->first[0].CustomerName(), "Walk-in");
  EXPECT_EQ(first->first[0].CashierName(), "Ada L.");
  ASSERT_TRUE(service->ListOrders(ctx_, 3, "paid & due"));
  auto lists = RequestsTo("/v1/api/stores/4%202/orders/");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].query, "limit=20&offset=0");
  // The offset is the pages before this one times 20, so page 3 starts at 40. In the query a space
  // becomes a plus sign, unlike in the path.
  EXPECT_EQ(lists[1].query, "limit=20&offset=40&status=paid+%26+due");

  // One order is read under orders/, whereas the list is under stores/, and the slash in its id is
  // escaped to stay one path segment.
  server_->Script("GET", "/v1/api/orders/4%202/order/a%2Fb/",
                  {Json(200, R"({"id": "a/b", "order_number": "A7", "client_request_id": null,
                      "cart": {"id": 3, "items": [{"id": 1, "quantity": "2", "subtotal": "5.00"}]}})")});
  auto detail = service->GetOrder(ctx_, "a/b");
  ASSERT_TRUE(detail) << detail.error().Message();
  EXPECT_EQ(detail->OrderNumber, "A7");
  EXPECT_FALSE(detail->ClientRequestID);
  // Summed from the cart's items and written without trailing zeros, so "5.00" reads "5".
  EXPECT_EQ(detail->Subtotal(), "5");

  server_->Script("GET", "/v1/api/orders/4%202/order/missing/", {Json(404, R"({"detail": "Not found."})")});
  EXPECT_TRUE(service->GetOrder(ctx_, "missing").error().Message().starts_with("get order: "));
  state_->Clear();
  EXPECT_EQ(service->ListOrders(ctx_, 1, "").error().Message(), "no store selected");
}

TEST_F(OrderServiceTest, AnUnreadableOrderIsLeftOutOfItsPage) {
  SelectStore("42");
  // Order 2 stays because its total is only kept as text, so "n/a" does no harm. Order 3 goes
  // because its status is a list where text is expected.
  server_->Script("GET", "/v1/api/stores/42/orders/", {Json(200, R"({"count": 4, "results": [
      {"id": 1, "order_number": "A1", "total_price": "1.00"},
      {"id": 2, "order_number": "A2", "total_price": "n/a"},
      {"id": 3, "order_number": "A3", "status": ["paid"]},
      {"id": 4, "order_number": "A4", "created_by": {"id": 2, "display_name": "Ada"}}]})")});
  auto page = NewService()->ListOrders(ctx_, 1, "");
  ASSERT_TRUE(page) << page.error().Message();
  std::vector<std::string> numbers;
  for (const OrderSummary& order : page->first) numbers.push_back(order.OrderNumber);
  EXPECT_EQ(numbers, (std::vector<std::string>{"A1", "A2", "A4"}));
  // The count is the backend's number of matching orders and is not lowered by the record left
  // out.
  EXPECT_EQ(page->second, 4);
  const auto logged = log_.WithMessage("unreadable list record left out");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(R"("id":"3")"), std::string::npos) << logged[0];
}

TEST(OrderRecordsTest, Accessors) {
  auto item = [](OrderQuantity quantity, std::optional<OrderItemProduct> product = std::nullopt) {
    OrderItem made;
    made.Quantity = std::move(quantity);
    made.Product = std::move(product);
    return made;
  };
  using Form = OrderQuantity::Form;
  struct Case {
    OrderItem item;
    const char* qty;
    std::int64_t whole;
  };
  // Spaces around the text are ignored, trailing zeros dropped and the whole quantity cut down, so
  // 2.5 gives 2. A quantity that is absent or cannot be read as a number counts as 0.
  const std::vector<Case> quantities = {
      {item({Form::kText, " 2.5 "}), "2.5", 2},   {item({Form::kNumber, "3"}), "3", 3},
      {item({Form::kNumber, "0.1000"}), "0.1", 0}, {item({Form::kAbsent, ""}), "0", 0},
      {item({Form::kText, "two"}), "0", 0},       {item({Form::kOther, ""}), "0", 0},
  };
  for (const Case& c : quantities) {
    EXPECT_EQ(c.item.QtyDecimal().String(), c.qty) << c.item.Quantity.Text;
    EXPECT_EQ(c.item.Qty(), c.whole) << c.item.Quantity.Text;
  }
  EXPECT_EQ(item({Form::kText, "1234.5"}).QtyDisplay(), "1,234.5");
  EXPECT_EQ(item({}).ProductName(), "Unknown");
  EXPECT_EQ(item({}, OrderItemProduct{"1", "Tea"}).ProductName(), "Tea");

  OrderDetail detail;
  // No cart gives an empty subtotal, meaning unknown, while a cart without items gives "0".
  EXPECT_EQ(detail.Subtotal(), "");
  EXPECT_TRUE(detail.Items().empty());
  EXPECT_FALSE(detail.IsMarketplace());
  detail.Cart = OrderCart{};
  EXPECT_EQ(detail.Subtotal(), "0");
  detail.Cart->Items = {OrderItem{.Subtotal = "2.50"}, OrderItem{.Subtotal = "1"}};
  EXPECT_EQ(detail.Subtotal(), "3.5");
  // One unreadable amount makes the whole subtotal unknown again, rather than leaving a sum of the
  // other two.
  detail.Cart->Items.push_back(OrderItem{.Subtotal = "n/a"});
  EXPECT_EQ(detail.Subtotal(), "");
  // An empty source counts as the shop's own, and so does "Internal" with spaces around it;
  // another name marks a marketplace order.
  for (const auto& [source, marketplace] :
       std::vector<std::pair<std::string, bool>>{{" Internal ", false}, {"", false}, {"Chowdeck", true}}) {
    detail.SourceSystem = source;
    EXPECT_EQ(detail.IsMarketplace(), marketplace) << source;
  }
  detail.Customer = OrderCustomer{.Name = "Bola"};
  EXPECT_EQ(detail.CustomerDisplayName(), "Bola");
  // The display name wins over the plain name once it is set.
  detail.Customer->DisplayName = "Bola A.";
  EXPECT_EQ(detail.CustomerDisplayName(), "Bola A.");
  EXPECT_EQ(detail.CashierDisplayName(), "");
  EXPECT_EQ(OrderPayment{}.MethodName(), "Unknown");
  const OrderPayment card{.PaymentMethod = OrderPaymentMethod{"1", "Card"}};
  EXPECT_EQ(card.MethodName(), "Card");
}

}  // namespace
}  // namespace qb::checkout
