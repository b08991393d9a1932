/*
 * Checks how a raw amount becomes receipt text, and which such texts count as zero. The amount
 * table goes through parsing, rounding, grouping and the choice of separators in one call.
 */
#include "internal/money/display.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::money {
namespace {

TEST(DisplayTest, DisplayMoney) {
  struct Case {
    std::string amount, currency, locale, display;
  };
  // Rounding comes before grouping, so "999.995" turns into "1000.00" and only then gains its
  // comma. "-0.004" loses its sign when it rounds to zero. The exponent of "1e18" is just within
  // the limit, while "1e20" comes back as given.
  const Case cases[] = {
      {"1234567.5", "NGN", "en", "1,234,567.50"},
      {"1234567.5", "EUR", "de-DE", "1.234.567,50"},
      {"1234.5", "EUR", "fr", "1\u202f234,50"},
      {"1234.5", "EUR", "FR-ca", "1\u202f234,50"},
      {"1234567.5", "EUR", "es-ES", "1.234.567,50"},
      {"1234.5", "EUR", "it", "1.234,50"},
      {"1234.5", "BRL", "pt-BR", "1.234,50"},
      {"1234.5", "EUR", "nl-NL", "1,234.50"},
      {"1234.5", "EUR", "fr_FR", "1,234.50"},  // only "-" ends the language
      {"1234.5", "EUR", "", "1,234.50"},
      {"1500", "JPY", "en", "1,500"},
      {"1500.5", "JPY", "ja", "1,501"},
      {"2.5", "JPY", "", "3"},
      {"-2.5", "JPY", "", "-3"},
      {"1234567.5", "IDR", "id", "1,234,568"},
      {"-1234.5", "KWD", "en", "-1,234.500"},
      {"1.2345", "KWD", "", "1.235"},
      {"1.23455", "CLF", "", "1.2346"},
      {"2.345", "EUR", "", "2.35"},
      {"-2.345", "EUR", "", "-2.35"},
      {"2.3449", "EUR", "", "2.34"},
      {"-0.004", "EUR", "", "0.00"},
      {"999.995", "EUR", "en", "1,000.00"},
      {"123", "EUR", "", "123.00"},
      {"123456", "EUR", "", "123,456.00"},
      {"0", "XYZ", "", "0.00"},
      {"1.5e3", "EUR", "", "1,500.00"},
      {"1e18", "JPY", "", "1,000,000,000,000,000,000"},
      {"1e20", "EUR", "", "1e20"},
      {"1e-19", "EUR", "", "1e-19"},
      {"12abc", "EUR", "", "12abc"},
      {"1,234.50", "EUR", "", "1,234.50"},
      {" 12", "EUR", "", " 12"},
      {"", "EUR", "fr", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayMoney(c.amount, c.currency, c.locale), c.display)
        << c.amount << " " << c.currency << " " << c.locale;
  }
}

TEST(DisplayTest, ZeroAmounts) {
  // Only the kinds of characters count, so "-" and "." pass without a digit.
  for (const char* zero : {"", "0", "0.00", "-0.00", "0,00", "0\u202f000,00", " 0 ", "-", "."}) {
    EXPECT_TRUE(IsZeroAmount(zero)) << zero;
  }
  // A currency sign is not among those characters, so the check has to be made before a symbol is
  // added.
  for (const char* amount : {"0.01", "1,000.00", "-5", "1\u202f000,00", "abc", "0.00 €", "₦0"}) {
    EXPECT_FALSE(IsZeroAmount(amount)) << amount;
  }
}

}  // namespace
}  // namespace qb::money
