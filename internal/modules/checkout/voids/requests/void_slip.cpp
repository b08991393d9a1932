/*
 * Turns a void record into the receipt that tells staff and customer what was cancelled and how
 * the money goes back. slipDue decides whether a slip should be printed, slipKeyFor names the
 * print job, and slipRequest wraps the payload built by slipPayload. Nothing here changes the
 * record or prints, so the caller has to store the key and the printed flag. Where the backend's
 * void is present its refunds are used; otherwise the slip relies on the sale as the till knew it.
 */
#include "internal/modules/checkout/voids/requests/void_slip.h"

#include <algorithm>
#include <utility>

#include "internal/base/text.h"
#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/voids/texts/void_reasons.h"
#include "internal/storetime/storetime.h"

namespace qb::checkout {
namespace {

bool blank(std::string_view text) { return TrimSpace(text).empty(); }

// Takes the first label that is not blank: the record's order number, then the sale's, then the
// order id. An unsynced sale may have none, and then the label is empty.
std::string orderLabel(const VoidRecord& record) {
  for (const std::string* label : {&record.OrderNumber, &record.Target.OrderNumber, &record.OrderID}) {
    if (!blank(*label)) return *label;
  }
  return "";
}

struct Leg {
  std::string Method;
  std::string Amount;
};

std::vector<Leg> returnLegs(const VoidRecord& record) {
  std::vector<Leg> legs;
  // The backend's list wins once it has entries. A void without Wire, or with an empty list, falls
  // back to the payments the till took.
  if (record.Wire && !record.Wire->TillRefunds.empty()) {
    for (const TillRefund& refund : record.Wire->TillRefunds) legs.push_back({refund.Method, refund.Amount});
  } else {
    for (const VoidPayment& payment : record.Target.PaidPayments()) legs.push_back({payment.Method, payment.Amount});
  }
  return legs;
}

// Cash is handed over, so it reads "Return cash"; card and transfer read "Refund to" with their
// label; any other method has its label in brackets.
std::string returnLine(std::string_view method, const std::string& money) {
  if (method == kPayCash) return "Return cash: " + money;
  std::string label(PaymentClassLabel(method));
  if (method == kPayCard || method == kPayTransfer) return "Refund to " + label + ": " + money;
  return "Refund (" + label + "): " + money;
}

print::ReceiptLineItem slipLine(std::string name, std::string quantity, std::string unit_price, std::string total) {
  print::ReceiptLineItem line;
  line.Name = std::move(name);
  line.Quantity = std::move(quantity);
  line.UnitPrice = std::move(unit_price);
  line.Total = std::move(total);
  return line;
}

}  // namespace

// Only an order void that has neither been printed nor dismissed can be due. One carried out
// offline is due at once and stays due in later phases except while sending; one made online waits
// until its status is completed, so a pending approval prints nothing.
bool slipDue(const VoidRecord& r) {
  if (r.Kind != kVoidKindOrder || r.SlipPrinted || r.Phase == kPhaseDismissed) return false;
  return r.Phase == kPhaseQueuedOffline || (r.Offline && r.Phase != kPhaseSending) || r.Status == kVoidCompleted;
}

std::string slipKeyFor(const VoidRecord& record) {
  // Offline is tested before the void id, so the key stays "void-local-" plus the request id after
  // the backend assigns an id. Switching keys then would make the same slip look like a new job.
  if (record.Offline) return "void-local-" + record.ClientRequestID;
  if (!record.VoidID.empty()) return "void-" + record.VoidID;
  return "";
}

std::vector<std::string> slipReturnLines(std::string_view currency, const VoidRecord& record) {
  // A list, not a map, so methods print in the order they first appear. Cash legs of 10 and 5.5
  // become one cash line of 15.50.
  std::vector<std::pair<std::string, decimal::Decimal>> sums;
  for (const Leg& leg : returnLegs(record)) {
    auto amount = decimal::Decimal::Parse(leg.Amount);
    // Amounts that do not parse, and those of zero or less, give no line.
    if (!amount || amount->Sign() <= 0) continue;
    auto found = std::find_if(sums.begin(), sums.end(), [&](const auto& sum) { return sum.first == leg.Method; });
    if (found == sums.end()) {
      sums.emplace_back(leg.Method, *amount);
    } else {
      found->second += *amount;
    }
  }
  std::vector<std::string> lines;
  for (const auto& [method, sum] : sums) lines.push_back(returnLine(method, FormatMoney(sum.StringFixed(2), currency)));
  return lines;
}

print::ReceiptPayload slipPayload(const VoidRecord& record, const SlipContext& context) {
  const VoidTarget& target = record.Target;
  std::string label = orderLabel(record);
  // The sale's own currency comes first; the store's is used only when the sale has none.
  std::string currency = target.Currency.empty() ? context.Currency : target.Currency;

  print::ReceiptPayload p;
  p.VoidBanner = "VOID";
  p.StoreName = blank(context.StoreName) ? "Quarn" : context.StoreName;
  p.OrderID = label;
  p.OrderNumber = label;
  // This is the time in the context passed in, shown in the store's time zone, not the time of the
  // sale.
  p.OrderDate = storetime::Time(context.Now, storetime::Location()).Format("%Y-%m-%d %H:%M");
  p.CashierName = record.RequestedBy;
  p.CurrencySymbol = CurrencySymbol(currency);
  p.Total = blank(target.Total) ? "0.00" : target.Total;
  for (const VoidItem& item : target.Items) {
    p.LineItems.push_back(slipLine(item.Name, blank(item.Quantity) ? "1" : item.Quantity, item.UnitPrice, item.Total));
  }
  // A sale without items still gets one line, carrying the order label and the total.
  if (target.Items.empty()) p.LineItems.push_back(slipLine("Order " + label, "1", "", p.Total));
  for (const VoidPayment& payment : target.PaidPayments()) {
    print::ReceiptPayment paid;
    // The name shown to staff is preferred, with the method code as the fallback.
    paid.Method = !blank(payment.Name) ? payment.Name : payment.Method;
    paid.Amount = payment.Amount;
    p.Payments.push_back(std::move(paid));
  }

  p.VoidNotes.push_back("Order " + label + " is cancelled");
  std::string reason = "Reason: " + std::string(VoidReasonLabel(record.ReasonCode));
  if (!record.ReasonNote.empty()) reason += ": " + record.ReasonNote;
  p.VoidNotes.push_back(std::move(reason));
  std::string voided_by = "Voided by " + (blank(record.RequestedBy) ? std::string("cashier") : record.RequestedBy);
  // The approver is added only when a manager decided and the name is known; otherwise the line
  // ends with who asked for the void.
  if (record.Wire && record.Wire->ApprovalMode == "manager" && !record.Wire->DecidedByName().empty()) {
    voided_by += " · Approved by " + record.Wire->DecidedByName();
  }
  p.VoidNotes.push_back(std::move(voided_by));
  for (std::string& line : slipReturnLines(currency, record)) p.VoidNotes.push_back(std::move(line));
  // Once the backend's void has been applied this note is left out, because the void is then no
  // longer waiting to sync.
  if (record.Offline && !record.Wire) {
    p.VoidNotes.emplace_back("Voided offline. It will sync when the till is back online.");
  }
  return p;
}

print::ReceiptSubmitRequest slipRequest(const VoidRecord& record, const SlipContext& context) {
  print::ReceiptSubmitRequest request;
  // The key is read from the record, not worked out here, so SlipKey must be filled in before this
  // is called.
  request.IdempotencyKey = record.SlipKey;
  request.Payload = slipPayload(record, context);
  request.Copies = 1;
  request.Source = "local";
  return request;
}

}  // namespace qb::checkout
