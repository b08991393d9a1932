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

TEST(LetterCaseTest, LowerEachRuneMapsOneCodePointForOne) {
  const struct {
    std::string_view text, lower;
  } cases[] = {
      {"Ada OKAFOR", "ada okafor"},
      {"\u00c9COLE", "\u00e9cole"},
      {"\u0130stanbul", "istanbul"},  // the full mapping would add a combining dot
      {"a\xff" "B", "a\ufffdb"},
  };
  for (const auto& c : cases) EXPECT_EQ(LowerEachRune(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace qb::utf8
