#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "internal/decimal/decimal.h"
#include "internal/modules/till/shift_amount.h"

namespace qb::till_panel {

// An amount typed into one of the till's fields, white space around it
// trimmed: an optional sign, digits, and an optional point followed by
// digits. Anything else (grouping commas, exponents, hexadecimal, words)
// reads as nothing, so that a slip is refused rather than guessed at.
std::optional<decimal::Decimal> ReadPlainAmount(std::string_view text);

// One amount field of the till's forms: the least it takes and what it says
// when refusing.
struct AmountField {
  till::AmountFloor floor;
  std::string_view unreadable;  // for text that is no plain amount
  std::string_view belowFloor;  // for an amount under the floor once rounded as sent
};
inline constexpr AmountField kOpeningFloatField{till::AmountFloor::kZeroOrMore, "Invalid opening float amount",
                                                "Invalid opening float amount"};
inline constexpr AmountField kCashCountField{till::AmountFloor::kZeroOrMore, "Invalid cash count amount",
                                             "Invalid cash count amount"};
inline constexpr AmountField kDropAmountField{till::AmountFloor::kAboveZero, "Invalid drop amount",
                                              "Drop amount must be at least 0.01"};

// The amount typed, as it will be sent (till::SentAmount), or the field's
// refusal.
std::expected<decimal::Decimal, std::string_view> ReadShiftAmount(std::string_view text, const AmountField& field);

}  // namespace qb::till_panel
