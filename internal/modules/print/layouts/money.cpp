/*
 * Turns a decimal amount and a currency code into the text printed on a receipt, and tells whether
 * such a text stands for zero. The amount is parsed and rounded to the places found in a sorted
 * table, then its integer digits are copied one by one with the language's separator between
 * groups of three. Text that does not parse passes through as it is, so the zero check may also
 * meet plain words.
 */
#include "internal/modules/print/layouts/money.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

#include "internal/decimal/decimal.h"
#include "internal/modules/print/layouts/receipt_text.h"
#include "internal/utf8/utf8.h"

namespace qb::print {
namespace {

// Every currency whose standard number of decimals is not 2, sorted by code.
// Kept here rather than read from ICU, whose data differs for some codes:
// receipts printed by this till and by its sibling apps must show the same
// digits.
constexpr std::array<std::pair<std::string_view, int>, 59> kCurrencyPlaces{{
    {"ADP", 0}, {"AFN", 0}, {"ALL", 0}, {"AMD", 0}, {"BHD", 3}, {"BIF", 0}, {"BYR", 0}, {"CLF", 4},
    {"CLP", 0}, {"COP", 0}, {"DJF", 0}, {"ESP", 0}, {"GNF", 0}, {"GYD", 0}, {"IDR", 0}, {"IQD", 0},
    {"IRR", 0}, {"ISK", 0}, {"ITL", 0}, {"JOD", 3}, {"JPY", 0}, {"KMF", 0}, {"KPW", 0}, {"KRW", 0},
    {"KWD", 3}, {"LAK", 0}, {"LBP", 0}, {"LUF", 0}, {"LYD", 3}, {"MGA", 0}, {"MGF", 0}, {"MMK", 0},
    {"MNT", 0}, {"MRO", 0}, {"MUR", 0}, {"OMR", 3}, {"PKR", 0}, {"PYG", 0}, {"RSD", 0}, {"RWF", 0},
    {"SLL", 0}, {"SOS", 0}, {"STD", 0}, {"SYP", 0}, {"TMM", 0}, {"TND", 3}, {"TRL", 0}, {"TZS", 0},
    {"UGX", 0}, {"UYI", 0}, {"UZS", 0}, {"VND", 0}, {"VUV", 0}, {"XAF", 0}, {"XOF", 0}, {"XPF", 0},
    {"YER", 0}, {"ZMK", 0}, {"ZWD", 0},
}};

// CurrencyPlaces searches the table by halving, which needs this order. Entries missing from the
// list would be empty codes at the end, and those break the order too, so an array length that is
// too large stops the build.
static_assert(std::is_sorted(kCurrencyPlaces.begin(), kCurrencyPlaces.end()) &&
              kCurrencyPlaces.front().first.size() == 3);

constexpr int kDefaultPlaces = 2;
constexpr std::int32_t kMaxDisplayExponent = 18;

struct Separators {
  std::string_view thousands;
  std::string_view decimal;
};

// The separators of the document's language: its tag in lower case, up to
// the first "-".
Separators separatorsFor(std::string_view locale) {
  // Without a "-" find gives npos and the whole tag is kept. "de-DE" becomes "de", while "de_DE"
  // matches no case below and gets the default separators.
  std::string language(locale.substr(0, locale.find('-')));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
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

int CurrencyPlaces(std::string_view code) {
  const std::string capitals = toCapitals(code);
  const auto* found =
      std::lower_bound(kCurrencyPlaces.begin(), kCurrencyPlaces.end(), std::string_view(capitals),
                       [](const auto& entry, std::string_view key) { return entry.first < key; });
  // lower_bound gives the first code not below the key, so a hit must be confirmed: "EUR" lands on
  // "GNF" and gets 2.
  return found != kCurrencyPlaces.end() && found->first == capitals ? found->second
                                                                    : kDefaultPlaces;
}

std::string displayMoney(std::string_view amount, std::string_view currency,
                         std::string_view locale) {
  if (amount.empty()) return "";
  Result<decimal::Decimal> value = decimal::Decimal::Parse(amount);
  if (!value || value->Exponent() < -kMaxDisplayExponent ||
      value->Exponent() > kMaxDisplayExponent) {
    return std::string(amount);
  }
  std::string fixed = value->StringFixed(CurrencyPlaces(currency));
  std::string_view digits = fixed;
  std::string out;
  // The sign is taken off before grouping: counted as a digit, it would turn "-123" into "-,123".
  if (digits.starts_with('-')) {
    out.push_back('-');
    digits.remove_prefix(1);
  }
  const std::size_t point = digits.find('.');
  const std::string_view integer = digits.substr(0, point);
  const Separators separators = separatorsFor(locale);
  for (std::size_t i = 0; i < integer.size(); ++i) {
    // For "1234567" a separator goes in before i = 1 and i = 4, with 6 and 3 digits left, giving
    // "1,234,567"; i > 0 keeps "123" from starting with one.
    if (i > 0 && (integer.size() - i) % 3 == 0) out.append(separators.thousands);
    out.push_back(integer[i]);
  }
  if (point != std::string_view::npos) {
    out.append(separators.decimal);
    out.append(digits.substr(point + 1));
  }
  return out;
}

bool isZeroAmount(std::string_view display) {
  // Trimming those characters from both ends leaves nothing exactly when
  // every character is one of them.
  for (std::size_t i = 0; i < display.size();) {
    if (!isZeroDisplayChar(utf8::NextRune(display, i))) return false;
  }
  return true;
}

}  // namespace qb::print
