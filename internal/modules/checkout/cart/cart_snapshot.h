#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/age_checks.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/cart/customer.h"

namespace qb::checkout {

// The money of one state of a cart, which its totals and its tax are worked
// out from.
struct CartAmounts {
  std::vector<decimal::Decimal> LineTotals;  // each line's LineTotal, in cart order
  decimal::Decimal Subtotal;                 // their sum
  decimal::Decimal Discount;                 // CartSnapshot::Discount

  // Subtotal − Discount.
  decimal::Decimal Total() const { return Subtotal - Discount; }
};

// The whole state of a cart as a plain value: what a parked tab, the saved
// active cart and an app payment in progress keep (cart_snapshot_json.h gives
// its stored form). The cart itself holds its state in one of these.
struct CartSnapshot {
  std::vector<CartItem> Items;
  std::optional<checkout::Customer> Customer;
  // A percentage of the subtotal when DiscountType is "percentage", else an
  // amount.
  decimal::Decimal DiscountAmount;
  std::string DiscountType;
  std::string Notes;
  std::string ServiceType;
  std::optional<AppliedCoupon> Coupon;
  std::string Cashier;
  bool StationFired = false;
  std::string StationReference;
  checkout::AgeChecks AgeChecks;

  bool operator==(const CartSnapshot&) const = default;

  // The first line's currency; empty without lines.
  std::string Currency() const;
  // Σ LineTotal over the lines.
  decimal::Decimal Subtotal() const;
  // The order discount (a percentage of the subtotal, divided to 16 places,
  // or the amount) plus the coupon's amount.
  decimal::Decimal Discount() const;
  // Subtotal − Discount, neither rounded nor clamped: a discount above the
  // subtotal gives a negative total.
  decimal::Decimal Total() const;
  // The three above with each line's total, from one pass over the lines.
  CartAmounts Amounts() const;
  // Σ Quantity over the lines.
  decimal::Decimal TotalQuantity() const;
  std::optional<checkout::AgeConfirmation> AgeConfirmation() const;
};

}  // namespace qb::checkout
