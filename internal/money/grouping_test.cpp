/*
 * Checks the grouping of plain number texts, first with the default separators and then with
 * others.
 */
#include "internal/money/grouping.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qb::money {
namespace {

TEST(GroupingTest, GroupsTheIntegerPartOnly) {
  // An empty integer part becomes "0", even after a lone "-". In "12.3.4" only the first point
  // splits, so the second stays in the fraction untouched.
  const std::pair<std::string, std::string> cases[] = {
      {"1234567.891", "1,234,567.891"},
      {"-1234", "-1,234"},
      {"0001234", "1,234"},
      {".5", "0.5"},
      {"-0.50", "-0.50"},
      {"999", "999"},
      {"1000", "1,000"},
      {"100000", "100,000"},
      {"0", "0"},
      {"", "0"},
      {"-", "-0"},
      {"12.3.4", "12.3.4"},
      {"1234.56789012", "1,234.56789012"},
  };
  for (const auto& [number, grouped] : cases) EXPECT_EQ(GroupThousands(number), grouped) << number;
}

TEST(GroupingTest, OtherSeparators) {
  EXPECT_EQ(GroupThousands("-1234567.50", {.thousands = ".", .decimal = ","}), "-1.234.567,50");
  EXPECT_EQ(GroupThousands("1234", {.thousands = "\u202f", .decimal = ","}), "1\u202f234");
}

}  // namespace
}  // namespace qb::money
