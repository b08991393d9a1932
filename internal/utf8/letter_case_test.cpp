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

// Texts that differ only in letter case fold alike, also where lowering
// alone keeps them apart (a final sigma, the micro sign).
TEST(LetterCaseTest, FoldingMakesCaseVariantsEqual) {
  const struct {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"Ada OKAFOR", "ada okafor", true},
      {"\u00c9mile", "\u00e9MILE", true},
      {"\u03a3\u03bf\u03c6\u03af\u03b1\u03c2", "\u03c3\u03bf\u03c6\u03af\u03b1\u03c3", true},  // final and medial sigma
      {"\u00b5g", "\u039cG", true},                                                     // micro sign, capital mu
      {"stra\u00dfe", "STRA\u1e9eE", true},
      {"stra\u00dfe", "STRASSE", false},  // simple folding keeps one code point for one
      {"Ana", "Anna", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldEachRune(c.a) == FoldEachRune(c.b), c.same) << c.a << " / " << c.b;
  }
  EXPECT_EQ(FoldEachRune("Ada \u00c9T\u00c9"), "ada \u00e9t\u00e9");
}

TEST(LetterCaseTest, UpperFirstRuneTouchesOnlyTheFirstCodePoint) {
  EXPECT_EQ(UpperFirstRune("\u00e9t\u00e9 ok"), "\u00c9t\u00e9 ok");
  EXPECT_EQ(UpperFirstRune("rEADY"), "READY");
  EXPECT_EQ(UpperFirstRune(""), "");
}

TEST(LetterCaseTest, ToTitleCapitalisesEachWord) {
  struct Case {
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {"COMPLETED", "Completed"},
      {"pending", "Pending"},
      {"awaiting_payment", "Awaiting_payment"},  // the underscore joins the word
      {"partially refunded", "Partially Refunded"},
      {"\u01c6emal", "\u01c5emal"},  // a digraph takes its title form, not its upper one
      {"\u00e9T\u00c9", "\u00c9t\u00e9"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToTitle(c.text), c.title) << c.text;
}

}  // namespace
}  // namespace qb::utf8
