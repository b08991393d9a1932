#pragma once

#include <cstdint>

#include "internal/base/error.h"
#include "internal/decimal/decimal.h"

namespace qb::till {

// "invalid amount": an amount below what its field takes once it is rounded
// as the backend is sent it; nothing was sent.
extern const Error ErrInvalidAmount;

// The decimals of every cash-shift amount sent: the opening float, the count
// at close and each safe drop.
inline constexpr std::int32_t kSentPlaces = 2;

// The least amount a field takes: a float or a count may be nothing, a drop
// must move some cash.
enum class AmountFloor : std::uint8_t { kZeroOrMore, kAboveZero };

// The amount as it is sent, rounded half away from zero to kSentPlaces; the
// floor is checked on that rounded value, so that a drop of 0.004, which
// would go out as 0.00, is ErrInvalidAmount.
[[nodiscard]] Result<decimal::Decimal> SentAmount(const decimal::Decimal& amount, AmountFloor floor);

}  // namespace qb::till
