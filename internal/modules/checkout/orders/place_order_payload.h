#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/checkout/cart/cart_snapshot.h"
#include "internal/modules/checkout/orders/payment_state.h"

// The place-order request body: what a placement sends, what an offline
// capture stores and re-posts unchanged, and what a draft and an app-payment
// mint send. Keys stand in field order; empty texts and false flags are left
// out, money is fixed to 2 decimals.
namespace qb::jsonx {
class Writer;
}

namespace qb::checkout {

struct placeOrderOption {
  std::string OptionID;
  std::string Quantity;
};

struct placeOrderItem {
  std::string ProductID;
  std::string Quantity;
  std::string ProductType;
  std::string ItemPrice;  // variable-price lines only
  std::vector<placeOrderOption> Options;
};

struct placeOrderPaymentMethod {
  std::int64_t PaymentMethodID = 0;
  std::string Amount;
};

struct placeOrderPayment {
  std::string DiscountAmount;
  std::vector<placeOrderPaymentMethod> PaymentMethods;  // always written
  bool UseStoreCredit = false;
};

struct placeOrderPayload {
  std::vector<placeOrderItem> CartItems;
  std::string CustomerID;
  std::string FulfillmentChannelID;
  placeOrderPayment Payment;
  std::string Notes;
  std::string CouponCode;
  std::string ServiceMode;
  std::string IdempotencyKey;
  std::string PlacedVia = "brenk";
  std::string AgeConfirmedAt;  // UTC, RFC 3339 to the second
  std::string AgeConfirmedMethod;
};

// The body for one state of a cart (its StationReference already made), the
// tender (none for a draft) and the fulfilment channel ("1" when empty).
placeOrderPayload buildPlaceOrderPayload(const CartSnapshot& cart, const PaymentState* payment,
                                         std::string_view channel_id);

std::string ToJSON(const placeOrderPayload& body);
// The same object as a value inside a larger document.
void WriteJSON(jsonx::Writer& w, const placeOrderPayload& body);

}  // namespace qb::checkout
