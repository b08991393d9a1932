#include "internal/modules/print/layouts/money.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/modules/print/layouts/display_payload.h"

namespace qb::print {
namespace {

TEST(MoneyTest, CurrencyPlaces) {
  const std::pair<std::string, int> cases[] = {
      {"EUR", 2}, {"NGN", 2}, {"jpy", 0}, {"JPY", 0},  {"IDR", 0}, {"idr", 0},
      {"KWD", 3}, {"bhd", 3}, {"TND", 3}, {"CLF", 4},  {"CLP", 0}, {"ZWD", 0},
      {"ADP", 0}, {"XYZ", 2}, {"", 2},    {"EURO", 2}, {"JP", 2},
  };
  for (const auto& [code, places] : cases) EXPECT_EQ(CurrencyPlaces(code), places) << code;
}

TEST(MoneyTest, DisplayMoney) {
  struct Case {
    std::string amount, currency, locale, display;
  };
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
    EXPECT_EQ(displayMoney(c.amount, c.currency, c.locale), c.display)
        << c.amount << " " << c.currency << " " << c.locale;
  }
}

TEST(MoneyTest, ZeroAmounts) {
  for (const char* zero : {"", "0", "0.00", "-0.00", "0,00", "0\u202f000,00", " 0 ", "-", "."}) {
    EXPECT_TRUE(isZeroAmount(zero)) << zero;
  }
  for (const char* amount : {"0.01", "1,000.00", "-5", "1\u202f000,00", "abc", "0.00 €", "₦0"}) {
    EXPECT_FALSE(isZeroAmount(amount)) << amount;
  }
}

TEST(MoneyTest, DisplayPayloadFormatsEveryAmountOfACopy) {
  ReceiptPayload document;
  document.Currency = "EUR";
  document.Locale = "de-DE";
  document.LineItems = {{.Name = "Kaffee",
                         .Quantity = "1000",
                         .UnitPrice = "1.5",
                         .Total = "1500",
                         .Options = {"Hafer", "Extra"},
                         .OptionPrices = {"0.2", "x"},
                         .DiscountAmount = "0.1"}};
  document.Payments = {{.Method = "Karte", .Amount = "1234.5"}};
  document.TaxLines = {{.Label = "MwSt", .Amount = "19", .Included = true}};
  document.Subtotal = "1";
  document.DiscountAmount = "2";
  document.TaxAmount = "3";
  document.FulfillmentCost = "4";
  document.Total = "5";
  document.AmountReceived = "6";
  document.Change = "7";
  document.BalanceDue = "8";
  document.CustomerFees = "9";
  document.LoyaltyPoints = "1500";
  document.LoyaltyTotal = "12000.5";
  const ReceiptPayload original = document;

  const ReceiptPayload display = receiptDisplayPayload(document);
  EXPECT_EQ(document, original);

  ReceiptPayload expected = original;
  expected.LineItems[0].UnitPrice = "1,50";
  expected.LineItems[0].Total = "1.500,00";
  expected.LineItems[0].OptionPrices = {"0,20", "x"};
  expected.LineItems[0].DiscountAmount = "0,10";
  expected.Payments[0].Amount = "1.234,50";
  expected.TaxLines[0].Amount = "19,00";
  expected.Subtotal = "1,00";
  expected.DiscountAmount = "2,00";
  expected.TaxAmount = "3,00";
  expected.FulfillmentCost = "4,00";
  expected.Total = "5,00";
  expected.AmountReceived = "6,00";
  expected.Change = "7,00";
  expected.BalanceDue = "8,00";
  expected.CustomerFees = "9,00";
  EXPECT_EQ(display, expected);  // quantities and loyalty points stay as given
}

}  // namespace
}  // namespace qb::print
