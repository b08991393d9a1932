/*
 * Formats the money amounts of a receipt on a copy, so the source document keeps its plain values.
 */
#include "internal/modules/print/layouts/display_payload.h"

#include "internal/money/display.h"

namespace qb::print {

ReceiptPayload receiptDisplayPayload(const ReceiptPayload& document) {
  ReceiptPayload display = document;
  // Overwrites the amount in place, so each string must pass through here once; a second pass
  // would be given text such as "1,500.00".
  auto money = [&](std::string& amount) {
    amount = money::DisplayMoney(amount, document.Currency, document.Locale);
  };
  for (ReceiptLineItem& line : display.LineItems) {
    money(line.UnitPrice);
    money(line.Total);
    money(line.DiscountAmount);
    for (std::string& price : line.OptionPrices) money(price);
  }
  for (ReceiptPayment& payment : display.Payments) money(payment.Amount);
  for (ReceiptTaxLine& tax : display.TaxLines) money(tax.Amount);
  // An amount missing from this list and the loops above prints as it was stored.
  for (std::string* amount : {&display.Subtotal, &display.DiscountAmount, &display.TaxAmount,
                              &display.FulfillmentCost, &display.Total, &display.AmountReceived,
                              &display.Change, &display.BalanceDue, &display.CustomerFees}) {
    money(*amount);
  }
  return display;
}

}  // namespace qb::print
