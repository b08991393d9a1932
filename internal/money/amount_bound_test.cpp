/*
 * Checks with one table which texts yield an amount to show.
 */
#include "internal/money/amount_bound.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::money {
namespace {

// The rows stand on both sides of the bound: 1e14 passes, 1e15 fails with either sign and also
// when written out. The last ones are not decimal text, "1,000" with its separator included.
TEST(AmountBoundTest, OnlyDecimalTextBelowAThousandTrillionIsShown) {
  const struct {
    std::string text;
    bool shown;
  } cases[] = {
      {"0", true},       {"12.50", true},    {"-1234.5", true}, {"999999999999999.99", true}, {"1.5e3", true},
      {"1e14", true},    {"1e15", false},    {"-1e15", false},  {"1000000000000000", false}, {"1e400", false},
      {"NaN", false},    {"nan", false},     {"inf", false},    {"-Infinity", false},        {"", false},
      {"12abc", false},  {"1,000", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadShowableAmount(c.text).has_value(), c.shown) << c.text;
}

}  // namespace
}  // namespace qb::money
