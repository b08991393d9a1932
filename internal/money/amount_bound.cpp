/*
 * Bounds amounts by comparing decimal values, not text lengths: 999999999999999.99 passes, 10^15
 * itself does not, and the sign makes no difference.
 */
#include "internal/money/amount_bound.h"

namespace qb::money {

bool IsShowableAmount(const decimal::Decimal& amount) {
  return amount.Abs() < decimal::Decimal(1, kMaxAmountDigits);
}

std::optional<decimal::Decimal> ReadShowableAmount(std::string_view text) {
  Result<decimal::Decimal> amount = decimal::Decimal::Parse(text);
  if (!amount || !IsShowableAmount(*amount)) return std::nullopt;
  return *amount;
}

}  // namespace qb::money
