#include <string>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/print/receipt/receipt_payload.h"

namespace qb::print {
namespace {

// The exact sum of the amounts with exactly two decimals, rounded half away
// from zero; empty when any amount is no plain decimal (an optional sign,
// digits and at most one "."). Decimal also reads exponents ("1e2"); a tender
// amount is written in plain digits, so one that is not is left unread rather
// than guessed at.
std::string SumToCents(const std::vector<ReceiptPayment>& payments) {
  decimal::Decimal sum;
  for (const ReceiptPayment& payment : payments) {
    if (payment.Amount.find_first_of("eE") != std::string::npos) return "";
    Result<decimal::Decimal> amount = decimal::Decimal::Parse(payment.Amount);
    if (!amount) return "";
    sum += *amount;
  }
  return sum.StringFixed(2);
}

}  // namespace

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
  if (!Payments.empty()) snapshot.Paid = SumToCents(Payments);
  return snapshot;
}

}  // namespace qb::print
