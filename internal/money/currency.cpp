#include "internal/money/currency.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "internal/utf8/letter_case.h"

namespace qb::money {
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

// The currencies with a symbol of their own, sorted by code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kCurrencySymbols{{
    {"EUR", "€"},
    {"GBP", "£"},
    {"GHS", "₵"},
    {"KES", "KSh"},
    {"NGN", "₦"},
    {"USD", "$"},
    {"ZAR", "R"},
}};

static_assert(std::is_sorted(kCurrencyPlaces.begin(), kCurrencyPlaces.end()));
static_assert(std::is_sorted(kCurrencySymbols.begin(), kCurrencySymbols.end()));

constexpr int kDefaultPlaces = 2;

template <typename Table>
std::optional<typename Table::value_type::second_type> lookUp(const Table& table, std::string_view code) {
  // Full Unicode upper case: a code typed with a dotless ı or a long ſ still
  // names its currency.
  const std::string key = utf8::ToUpper(code);
  const auto* found = std::lower_bound(table.begin(), table.end(), std::string_view(key),
                                       [](const auto& entry, std::string_view k) { return entry.first < k; });
  if (found == table.end() || found->first != key) return std::nullopt;
  return found->second;
}

}  // namespace

int CurrencyPlaces(std::string_view code) { return lookUp(kCurrencyPlaces, code).value_or(kDefaultPlaces); }

std::string CurrencySymbol(std::string_view code) {
  if (code.empty()) return "";
  if (auto symbol = lookUp(kCurrencySymbols, code)) return std::string(*symbol);
  return std::string(code) + " ";
}

}  // namespace qb::money
