/*
 * Works out a cart line's money and display texts from its fields on each call, storing none of
 * them.
 */
#include "internal/modules/checkout/cart/cart_item.h"

#include "internal/modules/checkout/cart/age_checks.h"
#include "internal/modules/checkout/cart/money_format.h"

namespace qb::checkout {

// A negative discount raises the line: 13.5 × 1.25 − (−3.25) = 20.125.
decimal::Decimal CartItem::LineTotal() const { return UnitPrice * Quantity - DiscountAmt; }

std::string CartItem::QuantityDisplay() const { return FormatQuantity(Quantity); }

std::vector<std::string> CartItem::AgeCheckKeys() const { return checkout::AgeCheckKeys(ContentClasses, MinAge); }

std::string CartItem::AgeCheckLabel() const { return ageCheckLabel(ContentClasses, MinAge); }

std::string FormatQuantity(const decimal::Decimal& quantity) { return addThousandSeparators(quantity.String()); }

}  // namespace qb::checkout
