/*
 * Checks that the display copy of a receipt shows its money fields in the document's currency and
 * language and leaves the source document alone. The nine summary amounts run from 1 to 9, so a
 * value formatted into the wrong one of these fields shows up in the comparison.
 */
#include "internal/modules/print/layouts/display_payload.h"

#include <gtest/gtest.h>

namespace qb::print {
namespace {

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

  // Starting from a copy means that a field not set below must come back untouched, the names and
  // the tax flag included.
  ReceiptPayload expected = original;
  expected.LineItems[0].UnitPrice = "1,50";
  expected.LineItems[0].Total = "1.500,00";
  // "x" is not a decimal number, so it is expected back as given, next to a formatted price.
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
