#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/decimal/decimal.h"

// Which amounts the till shows at all. A figure from a stored sale, the
// catalogue or an online order may be damaged or hostile: "1e400" would be
// shown as 401 digits, "NaN" as a word where money belongs.
namespace qb::money {

// Amounts of this many digits before the point, a thousand trillion and
// more, are no money any till handles.
inline constexpr std::int32_t kMaxAmountDigits = 15;

// What the screens show in place of an amount they refuse.
inline constexpr std::string_view kInvalidAmountMark = "Invalid amount";

// Whether the amount's magnitude lies below 10^kMaxAmountDigits.
bool IsShowableAmount(const decimal::Decimal& amount);

// The amount written in `text` when it is decimal text (decimal::Decimal::
// Parse: no NaN, no infinities) that IsShowableAmount; none otherwise.
std::optional<decimal::Decimal> ReadShowableAmount(std::string_view text);

}  // namespace qb::money
