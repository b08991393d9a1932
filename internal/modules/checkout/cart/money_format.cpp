/*
 * Turns an amount's text into what a screen shows, and typed text into a number. Showing has no
 * error to return, so a figure that cannot be money becomes a fixed mark in the text; reading
 * hands the parser's error back to the caller.
 */
#include "internal/modules/checkout/cart/money_format.h"

#include <array>

#include "internal/money/amount_bound.h"
#include "internal/money/grouping.h"
#include "internal/utf8/white_space.h"

namespace qb::checkout {
namespace {

// Symbols staff may type before an amount, removed in this order.
constexpr std::array<std::string_view, 7> kTypedPrefixes{"₦", "$", "£", "€", "₵", "KSh", "R"};

}  // namespace

std::string FormatMoney(std::string_view amount, std::string_view currency) {
  if (amount.empty()) return "";
  if (!money::ReadShowableAmount(amount)) return std::string(money::kInvalidAmountMark);
  return CurrencySymbol(currency) + addThousandSeparators(amount);
}

Result<decimal::Decimal> ParseAmount(std::string_view text) {
  std::string_view trimmed = utf8::TrimWhiteSpace(text);
  // One pass in a fixed order takes each symbol at most once: "$R5" reads as 5, while "$$5" keeps
  // a "$" and fails to parse.
  for (std::string_view prefix : kTypedPrefixes) {
    if (trimmed.starts_with(prefix)) trimmed.remove_prefix(prefix.size());
  }
  std::string digits;
  for (char c : trimmed) {
    if (c != ',') digits.push_back(c);
  }
  const std::string_view number = utf8::TrimWhiteSpace(digits);
  if (number.empty()) return decimal::Decimal();
  return decimal::Decimal::Parse(number);
}

std::string addThousandSeparators(std::string_view number) { return money::GroupThousands(number); }

}  // namespace qb::checkout
