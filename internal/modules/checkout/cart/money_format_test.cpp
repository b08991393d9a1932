/*
 * Runs tables of text through the money functions and compares the exact output. Reading is
 * checked by the parsed value and, in a list of its own, by the texts it must refuse. Quantities
 * are checked next to the thousands grouping they are shown with.
 */
#include "internal/modules/checkout/cart/money_format.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/decimal/testing/literal.h"
#include "internal/modules/checkout/cart/cart_item.h"

namespace qb::checkout {
namespace {

using decimal::Decimal;

using decimal::testing::D;

TEST(MoneyFormatTest, FormatMoney) {
  struct Case {
    std::string amount, currency, shown;
  };
  // Case does not matter for finding a symbol, as "kes" shows KSh, but a code without one is
  // printed as given, "xof" in small letters. The 401 nines are a well-formed number and are
  // refused for their size alone.
  const Case cases[] = {
      {"1234.50", "NGN", "₦1,234.50"},
      {"12", "USD", "$12"},
      {"1500.00", "XOF", "XOF 1,500.00"},
      {"1500.00", "xof", "xof 1,500.00"},
      {"99", "", "99"},
      {"", "NGN", ""},
      {"0.00", "GBP", "£0.00"},
      {"-1234567.5", "EUR", "€-1,234,567.5"},
      {"2500.75", "kes", "KSh2,500.75"},
      // Damaged or hostile figures are not shown as money.
      {"1e400", "NGN", "Invalid amount"},
      {std::string(401, '9'), "NGN", "Invalid amount"},
      {"NaN", "NGN", "Invalid amount"},
      {"-inf", "USD", "Invalid amount"},
      {"999999999999999.99", "NGN", "₦999,999,999,999,999.99"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMoney(c.amount, c.currency), c.shown) << c.amount << " " << c.currency;
}

TEST(MoneyFormatTest, ParseAmount) {
  struct Case {
    std::string text, value;
  };
  const Case cases[] = {
      {"₦ 1,200", "1200"}, {"KSh2,500.75", "2500.75"}, {"", "0"},  {"  ", "0"},  {"$1,000", "1000"},
      {"R 12.5", "12.5"},  {"£-3.25", "-3.25"},        {"€", "0"}, {" 7 ", "7"}, {"$R5", "5"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseAmount(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().Message();
    EXPECT_EQ(parsed->String(), c.value) << c.text;
  }
  // "R R5" loses its first "R" only, and the " R5" that is left is no number.
  for (const char* text : {"12abc", "1.2.3", "$$5", "R R5", "abc"}) EXPECT_FALSE(ParseAmount(text)) << text;
}

TEST(MoneyFormatTest, QuantitiesAndThousands) {
  EXPECT_EQ(addThousandSeparators("1234567.891"), "1,234,567.891");
  EXPECT_EQ(addThousandSeparators("-0.50"), "-0.50");
  // Trailing zeros go from the fraction only: "12.00" shows 12, while "1000" keeps its zeros.
  const std::pair<std::string, std::string> quantities[] = {
      {"1234.50", "1,234.5"}, {"1000", "1,000"}, {"0.5", "0.5"}, {"2.50", "2.5"},
      {"0.125", "0.125"},     {"12.00", "12"},   {"0", "0"},     {"-1500", "-1,500"},
  };
  for (const auto& [quantity, shown] : quantities) EXPECT_EQ(FormatQuantity(D(quantity)), shown) << quantity;
}

}  // namespace
}  // namespace qb::checkout
