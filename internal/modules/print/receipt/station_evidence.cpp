#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/receipt/money_sum.h"
#include "internal/modules/print/receipt/receipt_payload.h"

namespace qb::print {

StationSnapshot ReceiptPayload::StationEvidence() const {
  StationSnapshot snapshot;
  // The till read the evidence from the ticket's own document.
  snapshot.Quality = "brenk";
  snapshot.OrderID = OrderID;
  snapshot.Payable = Total;
  snapshot.Currency = CurrencySymbol;
  for (const ReceiptLineItem& item : LineItems) {
    std::string quantity = item.Quantity;
    std::erase(quantity, ',');
    snapshot.Items.push_back({item.EvidenceKey, item.Name, std::move(quantity), item.UnitPrice});
  }
  if (!Payments.empty()) {
    std::vector<std::string_view> amounts;
    for (const ReceiptPayment& payment : Payments) amounts.push_back(payment.Amount);
    snapshot.Paid = receipt_detail::SumToCents(amounts).value_or("");
  }
  return snapshot;
}

}  // namespace qb::print
