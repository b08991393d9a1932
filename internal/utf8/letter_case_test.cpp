#include "internal/utf8/letter_case.h"

#include <gtest/gtest.h>

namespace qb::utf8 {
namespace {

TEST(LetterCaseTest, MapsFullUnicodeCaseInAnyLanguage) {
  const struct {
    std::string_view text, upper, lower;
  } cases[] = {
      {"station: grill", "STATION: GRILL", "station: grill"},
      {"Crème brûlée", "CRÈME BRÛLÉE", "crème brûlée"},
      {"straße", "STRASSE", "straße"},
      {"ıstanbul", "ISTANBUL", "ıstanbul"},  // not the Turkish rules
      {"Ana@Example.COM", "ANA@EXAMPLE.COM", "ana@example.com"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUpper(c.text), c.upper) << c.text;
    EXPECT_EQ(ToLower(c.text), c.lower) << c.text;
  }
}

TEST(LetterCaseTest, EachRuneMapsOneCodePointForOne) {
  const struct {
    std::string_view text, lower, upper;
  } cases[] = {
      {"Ada OKAFOR", "ada okafor", "ADA OKAFOR"},
      {"\u00c9COLE", "\u00e9cole", "\u00c9COLE"},
      {"\u0130stanbul", "istanbul", "\u0130STANBUL"},  // the full mapping would add a combining dot
      {"a\xff" "B", "a\ufffdb", "A\ufffdB"},
      {"stra\u00dfe", "stra\u00dfe", "STRA\u00dfE"},  // the full mapping would give "SS"
      {"cr\u00e8me \u00c9t\u00e9", "cr\u00e8me \u00e9t\u00e9", "CR\u00c8ME \u00c9T\u00c9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LowerEachRune(c.text), c.lower) << c.text;
    EXPECT_EQ(UpperEachRune(c.text), c.upper) << c.text;
  }
}

}  // namespace
}  // namespace qb::utf8
