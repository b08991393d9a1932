/*
 * Checks OneLine, and through it both predicates.
 */
#include "internal/utf8/controls.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::utf8 {
namespace {

// Dropped characters leave no space behind, so "Ada\nURGENT" closes up to "AdaURGENT", while
// accented letters, a currency sign and a Chinese character pass unchanged.
TEST(ControlsTest, OneLineDropsControlsAndDirectionChanges) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"Ada", "Ada"},
      {"Ada\nURGENT: pay now", "AdaURGENT: pay now"},
      {"a\tb\rc\x7f" "d\u0085e", "abcde"},
      {"Ada \u202Egpj.exe", "Ada gpj.exe"},
      {"\u200E\u200F\u061C\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x", "x"},
      {"caf\u00e9 \u20a6 \u4e2d", "caf\u00e9 \u20a6 \u4e2d"},
      {"bad\xff", "bad\uFFFD"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.text), c.kept) << c.text;
}

}  // namespace
}  // namespace qb::utf8
