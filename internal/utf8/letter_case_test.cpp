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

}  // namespace
}  // namespace qb::utf8
