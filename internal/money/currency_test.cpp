/*
 * Checks both currency lookups against tables of codes and results; a failing row prints its code
 * and the rows after it still run.
 */
#include "internal/money/currency.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qb::money {
namespace {

TEST(CurrencyTest, CurrencyPlaces) {
  const std::pair<std::string, int> cases[] = {
      {"EUR", 2}, {"NGN", 2}, {"jpy", 0}, {"JPY", 0}, {"IDR", 0}, {"idr", 0}, {"KWD", 3},  {"bhd", 3}, {"TND", 3},
      {"CLF", 4}, {"CLP", 0}, {"ZWD", 0}, {"ADP", 0}, {"XYZ", 2}, {"", 2},    {"EURO", 2}, {"JP", 2},  {"\u0131dr", 0},
  };
  for (const auto& [code, places] : cases) EXPECT_EQ(CurrencyPlaces(code), places) << code;
}

TEST(CurrencyTest, CurrencySymbol) {
  // "US" and "USDT" show that the whole code must match, not its beginning.
  const std::pair<std::string, std::string> cases[] = {
      {"EUR", "€"}, {"GBP", "£"},    {"GHS", "₵"},    {"USD", "$"},  {"usd", "$"},      {"ZAR", "R"}, {"KES", "KSh"},
      {"NGN", "₦"}, {"xof", "xof "}, {"XOF", "XOF "}, {"US", "US "}, {"USDT", "USDT "}, {"", ""},
  };
  for (const auto& [code, symbol] : cases) EXPECT_EQ(CurrencySymbol(code), symbol) << code;
}

}  // namespace
}  // namespace qb::money
