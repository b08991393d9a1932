/*
 * Checks CouponService against a scripted backend: what is refused before any request, the exact
 * body sent, how a grant is read, and how refusals differ from failures. The fixture selects store
 * 42 and fills a cart with two lines picked to show the formatting rules. Tests call Validate,
 * which passes the cart by pointer so that null can be tried too.
 */
#include "internal/modules/checkout/orders/coupon_service.h"

#include <gtest/gtest.h>

#include "internal/jsonx/document.h"
#include "internal/modules/checkout/orders/order_error.h"
#include "internal/modules/checkout/testing/service_fixture.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;

// Contains the store id that SetUp selects; the two have to change together.
constexpr const char* kPath = "/v1/api/deals/42/validate-coupon/";

class CouponServiceTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    SelectStore("42");
    service_ = std::make_unique<CouponService>(signIn_, log_.Logger());
    // The price has three decimals so that rounding shows in the request: 999.999 becomes
    // "1000.00". It has no product type, which brings out the "PRODUCT" default.
    cart_.AddItem(SearchResult{.PublicID = "p-1", .Name = "Rice", .Price = "999.999", .Currency = "NGN"});
    // The trailing zero is deliberate: the quantity must be sent as "1.5".
    cart_.SetQuantity("p-1", Decimal::Parse("1.50").value());
    cart_.AddItem(SearchResult{.PublicID = "p-2", .Name = "Bag", .Price = "2", .ProductType = "MATERIAL"});
  }
  Result<AppliedCoupon> Validate(std::string_view code, const Cart* cart) {
    return service_->ValidateCoupon(ctx_, code, cart);
  }

  std::unique_ptr<CouponService> service_;
  Cart cart_;
};

TEST_F(CouponServiceTest, GuardsSendNothing) {
  Cart empty;
  EXPECT_EQ(Validate("SAVE", nullptr).error().Message(), "cart is required");
  EXPECT_EQ(Validate(" \t ", &cart_).error().Message(), "coupon code is required");
  EXPECT_EQ(Validate("SAVE", &empty).error().Message(), "add items to the cart before applying a coupon");
  // Done last, because the store check comes before those on the code and the lines and would hide
  // their messages.
  state_->Clear();
  EXPECT_TRUE(Is(Validate("SAVE", &cart_).error(), ErrNoStoreSelected));
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(CouponServiceTest, SendsTheLinesAndReadsTheGrantedCoupon) {
  // The two replies are used in order by the two Validate calls below: first an amount as text
  // with a deal, then an amount as a number without one. The "coupon" object in the first has no
  // effect on the result.
  server_->Script("POST", kPath,
                  {testing::Json(200, R"({"valid": true, "discount_amount": "250",
                     "deal": {"id": "d-9", "name": "Free ride", "kind": "free_delivery"},
                     "coupon": {"id": "c-1", "code": "SAVE", "remaining_redemptions": 3}})"),
                   testing::Json(200, R"({"valid": true, "discount_amount": 1.5})")});
  auto coupon = Validate("  SAVE \n", &cart_);
  ASSERT_TRUE(coupon) << coupon.error().Message();
  EXPECT_EQ(*coupon, (AppliedCoupon{.Code = "SAVE", .DealID = "d-9", .DealName = "Free ride",
                                    .DiscountAmount = Decimal::Parse("250").value(), .FreeDelivery = true}));
  // A grant alone must not touch the cart; the total falls by 250 once the caller sets the coupon.
  EXPECT_FALSE(cart_.Coupon());
  const Decimal before = cart_.Total();
  cart_.SetCoupon(*coupon);
  EXPECT_EQ(before - cart_.Total(), Decimal::Parse("250").value());

  // Taken before the second Validate, which is why exactly one request is expected.
  auto requests = RequestsTo(kPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            R"({"coupon_code":"SAVE","items":[{"product_id":"p-1","quantity":"1.5","product_type":"PRODUCT",)"
            R"("item_price":"1000.00"},{"product_id":"p-2","quantity":"1","product_type":"MATERIAL",)"
            R"("item_price":"2.00"}]})");

  auto bare = Validate("OTHER", &cart_);
  ASSERT_TRUE(bare) << bare.error().Message();
  EXPECT_EQ(*bare, (AppliedCoupon{.Code = "OTHER", .DiscountAmount = Decimal::Parse("1.5").value()}));
  EXPECT_TRUE(log_.Has("coupon applied"));
}

// Separates refusals, whose message is the backend's own or a fixed default, from failures, which
// carry the "validate coupon: " prefix.
TEST_F(CouponServiceTest, RefusalsAndFailures) {
  struct Case {
    fakes::Reply reply;
    std::string message;
    // Left empty for a refusal inside a 200 reply, which comes back as a plain error without the
    // OrderError detail.
    std::vector<std::string> order_messages;  // when an OrderError
  };
  for (const Case& c : {
           Case{testing::Json(200, R"({"valid": false, "error": "Coupon expired"})"), "Coupon expired", {}},
           Case{testing::Json(200, R"({"valid": false})"), "Invalid coupon code", {}},
           Case{testing::Json(400, R"({"errors": ["Not for this store", {"message": "Used up"}]})"),
                "Not for this store\nUsed up", {"Not for this store", "Used up"}},
       }) {
    server_->Script("POST", kPath, {c.reply});
    // In the 400 case the list mixes a bare string with an object holding "message"; both must
    // come out, joined by a line feed.
    auto refused = Validate("SAVE", &cart_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), c.message);
    const OrderError* order = refused.error().Detail<OrderError>();
    EXPECT_EQ(order != nullptr, !c.order_messages.empty()) << c.message;
    if (order != nullptr) {
      EXPECT_EQ(order->Messages, c.order_messages);
    }
  }
  // A server error without validation messages, and a 200 whose "valid" is text where a boolean is
  // needed, must both end as failures and not as refused coupons.
  for (const fakes::Reply& reply : {testing::Json(500, R"({"detail": "boom"})"),
                                    testing::Json(200, R"({"valid": "yes"})")}) {
    server_->Script("POST", kPath, {reply});
    auto failed = Validate("SAVE", &cart_);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().Message().starts_with("validate coupon: ")) << failed.error().Message();
    EXPECT_EQ(failed.error().Detail<OrderError>(), nullptr);
  }
}

}  // namespace
}  // namespace qb::checkout
