/*
 * Derives a cart's money and quantities from its lines on each call and caches nothing. Line
 * totals add up to the subtotal, which feeds one shared discount helper, so the total and the
 * amounts agree for the same state.
 */
#include "internal/modules/checkout/cart/cart_snapshot.h"

namespace qb::checkout {
namespace {

constexpr std::int32_t kDivisionPlaces = 16;
const decimal::Decimal kHundred(100);

// Takes the subtotal from the caller so that the lines are not summed again. A subtotal of 200
// with a percentage discount of 10 and a coupon of 5 gives 200 × 10 / 100 + 5 = 25.
decimal::Decimal discountOn(const CartSnapshot& cart, const decimal::Decimal& subtotal) {
  decimal::Decimal discount = cart.DiscountAmount;
  if (cart.DiscountType == "percentage") {
    // The divisor is never zero.
    discount = (subtotal * cart.DiscountAmount).Divide(kHundred, kDivisionPlaces).value();
  }
  if (cart.Coupon) discount += cart.Coupon->DiscountAmount;
  return discount;
}

}  // namespace

std::string CartSnapshot::Currency() const { return Items.empty() ? std::string() : Items.front().Currency; }

decimal::Decimal CartSnapshot::Subtotal() const {
  decimal::Decimal sum;
  for (const CartItem& item : Items) sum += item.LineTotal();
  return sum;
}

decimal::Decimal CartSnapshot::Discount() const { return discountOn(*this, Subtotal()); }

decimal::Decimal CartSnapshot::Total() const {
  const decimal::Decimal subtotal = Subtotal();
  return subtotal - discountOn(*this, subtotal);
}

CartAmounts CartSnapshot::Amounts() const {
  CartAmounts amounts;
  amounts.LineTotals.reserve(Items.size());
  for (const CartItem& item : Items) {
    amounts.LineTotals.push_back(item.LineTotal());
    amounts.Subtotal += amounts.LineTotals.back();
  }
  amounts.Discount = discountOn(*this, amounts.Subtotal);
  return amounts;
}

decimal::Decimal CartSnapshot::TotalQuantity() const {
  decimal::Decimal sum;
  for (const CartItem& item : Items) sum += item.Quantity;
  return sum;
}

std::optional<checkout::AgeConfirmation> CartSnapshot::AgeConfirmation() const {
  return ageConfirmationFor(Items, AgeChecks);
}

}  // namespace qb::checkout
