#include "internal/money/display.h"

#include <cstdint>

#include "internal/base/text.h"
#include "internal/decimal/decimal.h"
#include "internal/money/currency.h"
#include "internal/money/grouping.h"
#include "internal/utf8/utf8.h"

namespace qb::money {
namespace {

constexpr std::int32_t kMaxDisplayExponent = 18;

// The separators of the document's language: its tag in lower case, up to
// the first "-".
Separators separatorsFor(std::string_view locale) {
  const std::string language = AsciiLower(locale.substr(0, locale.find('-')));
  if (language == "fr") return {"\u202f", ","};
  if (language == "de" || language == "es" || language == "it" || language == "pt") {
    return {".", ","};
  }
  return {",", "."};
}

bool isZeroDisplayChar(char32_t c) {
  return c == U'0' || c == U'.' || c == U',' || c == U' ' || c == U'\u202f' || c == U'-';
}

}  // namespace

std::string DisplayMoney(std::string_view amount, std::string_view currency, std::string_view locale) {
  if (amount.empty()) return "";
  Result<decimal::Decimal> value = decimal::Decimal::Parse(amount);
  if (!value || value->Exponent() < -kMaxDisplayExponent || value->Exponent() > kMaxDisplayExponent) {
    return std::string(amount);
  }
  return GroupThousands(value->StringFixed(CurrencyPlaces(currency)), separatorsFor(locale));
}

bool IsZeroAmount(std::string_view display) {
  // Trimming those characters from both ends leaves nothing exactly when
  // every character is one of them.
  for (std::size_t i = 0; i < display.size();) {
    if (!isZeroDisplayChar(utf8::NextRune(display, i))) return false;
  }
  return true;
}

}  // namespace qb::money
