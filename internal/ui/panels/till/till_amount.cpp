/*
 * Turns text typed into the till's fields into amounts in two stages: a strict reading as a plain
 * decimal, then the field's floor, each stage with its own refusal text.
 */
#include "internal/ui/panels/till/till_amount.h"

#include "internal/utf8/white_space.h"

namespace qb::till_panel {

std::optional<decimal::Decimal> ReadPlainAmount(std::string_view text) {
  const std::string_view plain = utf8::TrimWhiteSpace(text);
  // Must come before front(), which needs a character: blank input is trimmed to nothing and
  // refused here.
  if (!decimal::IsPlainDecimal(plain)) return std::nullopt;
  // Parse takes no "+".
  Result<decimal::Decimal> value = decimal::Decimal::Parse(plain.front() == '+' ? plain.substr(1) : plain);
  if (!value) return std::nullopt;
  return *value;
}

std::expected<decimal::Decimal, std::string_view> ReadShiftAmount(std::string_view text, const AmountField& field) {
  const std::optional<decimal::Decimal> typed = ReadPlainAmount(text);
  if (!typed) return std::unexpected(field.unreadable);
  Result<decimal::Decimal> sent = till::SentAmount(*typed, field.floor);
  if (!sent) return std::unexpected(field.belowFloor);
  return *sent;
}

}  // namespace qb::till_panel
