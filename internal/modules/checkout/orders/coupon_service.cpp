/*
 * Turns a cart and a typed code into one request to the backend and its reply into an
 * AppliedCoupon or an error. ValidateCoupon first checks its input without any traffic, then posts
 * RequestBody's JSON, and ReadVerdict collects the reply in a Verdict. A refusal can arrive as an
 * error reply with messages or as a normal reply whose verdict is not valid, and the two are
 * handled separately.
 */
#include "internal/modules/checkout/orders/coupon_service.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/text.h"
#include "internal/decimal/decimal.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/orders/order_error.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

namespace {

// Quantities and prices go out as JSON strings. A quantity keeps its own precision, while a price
// is fixed at two places, so 999.999 is sent as "1000.00". A line without a product type is sent
// as "PRODUCT".
std::string RequestBody(std::string_view code, const std::vector<CartItem>& lines) {
  jsonx::Writer w;
  w.BeginObject();
  w.Key("coupon_code");
  w.String(code);
  w.Key("items");
  w.BeginArray();
  for (const CartItem& line : lines) {
    w.BeginObject();
    w.Key("product_id");
    w.String(line.ProductID);
    w.Key("quantity");
    w.String(line.Quantity.String());
    w.Key("product_type");
    w.String(line.ProductType.empty() ? "PRODUCT" : line.ProductType);
    w.Key("item_price");
    w.String(line.UnitPrice.StringFixed(2));
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Take();
}

// Starts as a refusal with no reason, so a reply that leaves out "valid" does not grant a coupon.
struct Verdict {
  bool valid = false;
  std::string error;
  std::string discount;
  std::optional<AppliedCoupon> deal;  // only the deal's fields
};

// The deal's kind is reduced to one flag, set by the exact text "free_delivery".
Status ReadDeal(const jsonx::Value& value, const std::string& path, AppliedCoupon& deal) {
  jsonx::ObjectReader r(value, path);
  std::string kind;
  r.Text("id", deal.DealID);
  r.Text("name", deal.DealName);
  r.Text("kind", kind);
  deal.FreeDelivery = kind == "free_delivery";
  return r.Outcome();
}

Status ReadVerdict(const jsonx::Value& reply, Verdict& verdict) {
  jsonx::ObjectReader r(reply);
  r.Bool("valid", verdict.valid);
  r.Text("error", verdict.error);
  // Accepts the amount as a JSON number or a string, 1.5 or "250", and keeps its text so that no
  // digits pass through a double.
  if (const jsonx::Value* amount = r.Member("discount_amount")) {
    if (auto text = amount->AsLiteralNumberOrText()) verdict.discount = std::string(*text);
  }
  r.Optional("deal", verdict.deal, ReadDeal);
  return r.Outcome();
}

}  // namespace

CouponService::CouponService(std::shared_ptr<SignIn> sign_in, logging::Logger logger)
    : signIn_(std::move(sign_in)), logger_(std::move(logger)) {}

// The null check has to come before the cart is read. The store is checked before the code and the
// lines, so with several things missing the caller hears about the store first.
Result<AppliedCoupon> CouponService::ValidateCoupon(const Context& ctx, std::string_view code, const Cart* cart) {
  if (cart == nullptr) return Fail("cart is required");
  const std::string store_id = signIn_->StoreID();
  if (store_id.empty()) return Fail(ErrNoStoreSelected);
  const std::string trimmed(TrimSpace(code));
  if (trimmed.empty()) return Fail("coupon code is required");
  const std::vector<CartItem> lines = cart->Items();
  if (lines.empty()) return Fail("add items to the cart before applying a coupon");

  Verdict verdict;
  Status sent = signIn_->Client().Post(
      ctx, "/v1/api/deals/" + urlx::PathSegmentEscape(store_id) + "/validate-coupon/", RequestBody(trimmed, lines),
      [&](const jsonx::Value& reply) { return ReadVerdict(reply, verdict); });
  if (!sent) {
    // Validation messages are passed on without the "validate coupon" prefix, because they are
    // worded for the person at the till.
    if (auto refused = OrderErrorFromReply(sent.error())) return Fail(std::move(*refused));
    return FailWrap(sent.error(), "validate coupon");
  }
  if (!verdict.valid) return Fail(verdict.error.empty() ? std::string("Invalid coupon code") : verdict.error);

  // A grant may come without a deal, which leaves the deal fields empty. The code is the trimmed
  // input and not one read from the reply.
  AppliedCoupon coupon = verdict.deal.value_or(AppliedCoupon{});
  coupon.Code = trimmed;
  // An amount that does not parse counts as a zero discount.
  coupon.DiscountAmount = decimal::Decimal::Parse(verdict.discount).value_or(decimal::Decimal());
  logger_.Info("coupon applied",
               {{"code", coupon.Code}, {"deal_id", coupon.DealID}, {"discount", coupon.DiscountAmount.String()}});
  return coupon;
}

}  // namespace qb::checkout
