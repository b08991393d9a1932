/*
 * Rounds first and tests the sign second, then returns the very value it tested, so check and sent
 * amount cannot disagree.
 */
#include "internal/modules/till/shift_amount.h"

namespace qb::till {

const Error ErrInvalidAmount = Error::Sentinel("invalid amount");

Result<decimal::Decimal> SentAmount(const decimal::Decimal& amount, AmountFloor floor) {
  decimal::Decimal sent = amount.Round(kSentPlaces);
  const bool taken = floor == AmountFloor::kAboveZero ? sent.Sign() > 0 : sent.Sign() >= 0;
  if (!taken) return Fail(ErrInvalidAmount);
  return sent;
}

}  // namespace qb::till
