/*
 * Turns a cart and an optional tender into the place-order request in two stages.
 * buildPlaceOrderPayload fills a plain struct with texts that are already formatted, applying
 * defaults and dropping payments that are not above zero. WriteJSON then walks that struct and
 * decides which keys appear. For optional fields the empty text links the stages: the builder
 * leaves a field empty, and Member omits its key. ToJSON runs the same WriteJSON on its own
 * writer, so a standalone body and an embedded one have the same members.
 */
#include "internal/modules/checkout/orders/place_order_payload.h"

#include <chrono>

#include "internal/jsonx/writer.h"
#include "internal/timetext/timetext.h"

namespace qb::checkout {

using decimal::Decimal;

namespace {

// The match is exact, including case: "dine-in" gives the empty text, and service_mode is then
// left out of the body.
std::string ServiceMode(std::string_view service_type) {
  if (service_type == "Dine-in") return "eat_in";
  if (service_type == "Takeaway") return "takeout";
  return "";
}

// A variable-price line sends its price; a base price of zero gives way to
// the unit price when that is above zero.
std::string ItemPrice(const CartItem& line) {
  // Empty rather than a zero price, so that WriteItem leaves item_price out for a fixed-price
  // line.
  if (!line.VariablePrice) return "";
  // Base 0 with unit 4.5 sends "4.50"; base 3 with unit 4.5 sends "3.00". When both are zero the
  // base price is still sent.
  const Decimal& price = line.BasePrice.IsZero() && line.UnitPrice > Decimal() ? line.UnitPrice : line.BasePrice;
  return price.StringFixed(2);
}

placeOrderItem Item(const CartItem& line) {
  placeOrderItem item;
  item.ProductID = line.ProductID;
  item.Quantity = line.Quantity.String();
  item.ProductType = line.ProductType.empty() ? "PRODUCT" : line.ProductType;
  item.ItemPrice = ItemPrice(line);
  for (const SelectedOption& option : line.Options) {
    // An option whose quantity is zero or negative is sent as "1", not dropped.
    item.Options.push_back({option.OptionID, option.Quantity > Decimal() ? option.Quantity.String() : "1"});
  }
  return item;
}

void Member(jsonx::Writer& w, std::string_view key, std::string_view text) {
  if (text.empty()) return;
  w.Key(key);
  w.String(text);
}

void Flag(jsonx::Writer& w, std::string_view key, bool on) {
  if (!on) return;
  w.Key(key);
  w.Bool(true);
}

void WriteItem(jsonx::Writer& w, const placeOrderItem& item) {
  w.BeginObject();
  w.Key("product_id");
  w.String(item.ProductID);
  w.Key("quantity");
  w.String(item.Quantity);
  w.Key("product_type");
  w.String(item.ProductType);
  Member(w, "item_price", item.ItemPrice);
  if (!item.Options.empty()) {
    w.Key("options");
    w.BeginArray();
    for (const placeOrderOption& option : item.Options) {
      w.BeginObject();
      w.Key("option_id");
      w.String(option.OptionID);
      w.Key("quantity");
      w.String(option.Quantity);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
}

// A body built without a tender still gets this object, with an empty payment_methods array in it.
void WritePayment(jsonx::Writer& w, const placeOrderPayment& payment) {
  w.BeginObject();
  Member(w, "discount_amount", payment.DiscountAmount);
  w.Key("payment_methods");
  w.BeginArray();
  for (const placeOrderPaymentMethod& method : payment.PaymentMethods) {
    w.BeginObject();
    w.Key("payment_method_id");
    w.Int(method.PaymentMethodID);
    w.Key("amount");
    w.String(method.Amount);
    w.EndObject();
  }
  w.EndArray();
  Flag(w, "use_store_credit", payment.UseStoreCredit);
  w.EndObject();
}

}  // namespace

placeOrderPayload buildPlaceOrderPayload(const CartSnapshot& cart, const PaymentState* payment,
                                         std::string_view channel_id) {
  placeOrderPayload body;
  body.FulfillmentChannelID = channel_id.empty() ? "1" : std::string(channel_id);
  // Copied, not generated here, so building again from a cart with the same reference repeats the
  // key.
  body.IdempotencyKey = cart.StationReference;
  body.Notes = cart.Notes;
  for (const CartItem& line : cart.Items) body.CartItems.push_back(Item(line));
  if (cart.Customer) body.CustomerID = cart.Customer->ID;
  if (cart.Coupon) body.CouponCode = cart.Coupon->Code;
  body.ServiceMode = ServiceMode(cart.ServiceType);
  if (payment != nullptr) {
    for (const PaymentSplit& split : payment->Splits) {
      // Leaves out splits with nothing on them, such as the zero split that AddSplit appends
      // before an amount is entered.
      if (split.Amount > Decimal()) body.Payment.PaymentMethods.push_back({split.MethodID, split.Amount.StringFixed(2)});
    }
    // Only the flag is sent. The amount in StoreCreditApplied is not part of the body, so the
    // listed payments can add up to less than the order total.
    body.Payment.UseStoreCredit = payment->UseStoreCredit;
  }
  // The discount comes from the cart, not the tender, so it stands outside the null check and a
  // draft sends it too.
  if (const Decimal discount = cart.Discount(); discount > Decimal()) {
    body.Payment.DiscountAmount = discount.StringFixed(2);
  }
  // Without a confirmation both age texts stay empty and neither key is written.
  if (auto confirmation = cart.AgeConfirmation()) {
    body.AgeConfirmedAt =
        timetext::FormatRFC3339(confirmation->ConfirmedAt);
    body.AgeConfirmedMethod = confirmation->Method;
  }
  return body;
}

void WriteJSON(jsonx::Writer& w, const placeOrderPayload& body) {
  w.BeginObject();
  w.Key("cart_items");
  w.BeginArray();
  for (const placeOrderItem& item : body.CartItems) WriteItem(w, item);
  w.EndArray();
  Member(w, "customer_id", body.CustomerID);
  w.Key("fulfillment");
  w.BeginObject();
  w.Key("channel_id");
  w.String(body.FulfillmentChannelID);
  w.EndObject();
  w.Key("payment");
  WritePayment(w, body.Payment);
  Member(w, "notes", body.Notes);
  Member(w, "coupon_code", body.CouponCode);
  Member(w, "service_mode", body.ServiceMode);
  Member(w, "idempotency_key", body.IdempotencyKey);
  w.Key("placed_via");
  // The builder does not set PlacedVia, so this is the struct's default unless a caller changes
  // the payload.
  w.String(body.PlacedVia);
  Member(w, "age_confirmed_at", body.AgeConfirmedAt);
  Member(w, "age_confirmed_method", body.AgeConfirmedMethod);
  w.EndObject();
}

std::string ToJSON(const placeOrderPayload& body) {
  jsonx::Writer w;
  WriteJSON(w, body);
  return w.Take();
}

}  // namespace qb::checkout
