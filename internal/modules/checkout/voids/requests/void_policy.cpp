/*
 * Decides whether a cashier may void a sale alone, and words the void dialog. EvaluateVoidPolicy
 * runs its checks in a fixed order and gathers a reason for each one that fails. Self and
 * ManagerDirect are then derived from that list, so a new check only has to add a reason.
 * VoidPreview plays no part in the decision and turns the order number and payments into dialog
 * lines. The time, shift and zone come in through the input, except that an unset zone falls back
 * to the store's.
 */
#include "internal/modules/checkout/voids/requests/void_policy.h"

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/storetime/storetime.h"
#include "internal/utf8/letter_case.h"

namespace qb::checkout {
namespace {

bool sameActor(const VoidPolicyInput& in) {
  std::string_view actor_id = TrimSpace(in.ActorID), creator_id = TrimSpace(in.Target.CreatedByID);
  if (!in.ActorID.empty() && !in.Target.CreatedByID.empty()) return actor_id == creator_id;
  // E-mails are compared only when an id is empty; two ids that differ settle it even if the
  // e-mails match.
  if (!in.ActorEmail.empty() && !in.Target.CreatedByEmail.empty()) {
    return utf8::LowerEachRune(TrimSpace(in.ActorEmail)) == utf8::LowerEachRune(TrimSpace(in.Target.CreatedByEmail));
  }
  return false;
}

bool sameCalendarDay(std::chrono::system_clock::time_point a, std::chrono::system_clock::time_point b,
                     const storetime::Zone& zone) {
  auto day = [&](std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::days>(storetime::Time(t, zone).LocalTime());
  };
  return day(a) == day(b);
}

bool inCurrentShift(const VoidPolicyInput& in) {
  using Time = std::chrono::system_clock::time_point;
  // The order matters: a missing creation time or an unknown shift fails before the opening time
  // is read, and only a zero opening time falls through to the same-day rule.
  if (in.Target.CreatedAt == Time{}) return false;
  if (in.ShiftUnknown) return false;
  if (in.ShiftOpenedAt != Time{}) return in.Target.CreatedAt >= in.ShiftOpenedAt;
  return sameCalendarDay(in.Target.CreatedAt, in.Now, in.Zone ? *in.Zone : storetime::Location());
}

}  // namespace

bool isManagerRank(std::string_view role) {
  std::string lower = utf8::LowerEachRune(role);
  for (std::string_view rank : {"owner", "manager", "admin"}) {
    // A substring match, so "Store Manager" and "administrator" both count.
    if (lower.find(rank) != std::string::npos) return true;
  }
  return false;
}

VoidPolicyResult EvaluateVoidPolicy(const VoidPolicyInput& in) {
  VoidPolicyResult result;
  if (!sameActor(in)) result.Reasons.emplace_back("Another cashier rang this sale");
  if (!inCurrentShift(in)) result.Reasons.emplace_back("The sale is not from your current shift");
  for (const VoidPayment& payment : in.Target.Payments) {
    if (!payment.Paid || payment.Method == kPayCash) continue;
    result.Reasons.push_back("It was paid by " + std::string(PaymentClassLabel(payment.Method)));
    // One payment reason is enough: paid card then paid wallet names only the card.
    break;
  }
  if (in.StationSent) result.Reasons.emplace_back("It was already sent to a station");
  if (in.Target.PosPayBound) result.Reasons.emplace_back("It was paid in the app");
  if (in.Target.Marketplace) result.Reasons.emplace_back("It is a marketplace order");
  result.Self = result.Reasons.empty();
  // With no reasons this stays false because Self already covers the case. A marketplace order
  // needs approval even from a manager.
  result.ManagerDirect = !result.Reasons.empty() && isManagerRank(in.ActorRole) && !in.Target.Marketplace;
  return result;
}

std::vector<std::string> VoidPreview(std::string_view currency, const VoidTarget& target) {
  std::vector<std::string> lines;
  std::string_view number = TrimSpace(target.OrderNumber);
  lines.push_back(number.empty() ? "This will cancel the order." : "This will cancel order " + std::string(number) + ".");
  // Cash gets this one line; the loop below has no branch for it.
  if (decimal::Decimal cash = target.CashToReturn(); cash.Sign() > 0) {
    lines.push_back("Return " + FormatMoney(cash.StringFixed(2), currency) + " cash.");
  }
  for (const VoidPayment& payment : target.PaidPayments()) {
    std::string amount = FormatMoney(payment.Amount, currency);
    std::string label(PaymentClassLabel(payment.Method));
    if (payment.Method == kPayCard || payment.Method == kPayTransfer) {
      lines.push_back("Refund " + amount + " to the customer's " + label + ".");
    } else if (payment.Method == kPayWallet || payment.Method == kPayStoreCredit) {
      lines.push_back(amount + " goes back to the customer's " + label + ".");
    } else if (payment.Method == kPayOther) {
      lines.push_back("Refund " + amount + " (" + payment.Name + ").");
    }
  }
  return lines;
}

}  // namespace qb::checkout
