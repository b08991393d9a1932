/*
 * Runs two tables of input and expected text, one through stripTrailingZeros and one through
 * stationQuantityText, and prints the input of a case that fails.
 */
#include "internal/modules/print/layouts/receipt_text.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/modules/print/layouts/receipt_sections.h"

namespace qb::print {
namespace {

TEST(ReceiptTextTest, StripTrailingZerosAndQuantities) {
  const std::pair<std::string, std::string> cases[] = {
      {"2.500", "2.5"},  {"3.000", "3"}, {"0.000", "0"},   {".000", "0"},
      {" 1.50 ", "1.5"}, {"100", "100"}, {" 100 ", "100"}, {"1,000.500", "1,000.5"},
      {"", ""},          {"abc", "abc"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(stripTrailingZeros(in), out) << in;

  // Blank quantities become "1×" here, whereas stripTrailingZeros alone gives an empty text for an
  // empty one.
  const std::pair<std::string, std::string> quantities[] = {
      {"2.000", "2×"}, {"", "1×"}, {"  ", "1×"}, {"0.50", "0.5×"}, {"1.500", "1.5×"}, {"2", "2×"},
  };
  for (const auto& [in, out] : quantities) EXPECT_EQ(stationQuantityText(in), out) << in;
}

}  // namespace
}  // namespace qb::print
