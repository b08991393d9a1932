/*
 * Builds and edits the split list of one payment. NewPaymentState seeds it with one split for the
 * whole total; after that, Remaining, ChangeDue and HasCash work from the current fields on every
 * call, so nothing cached can go stale. AddSplit and RemoveSplit leave the other splits' amounts
 * as they are, so removing a split that has an amount raises Remaining by that amount.
 */
#include "internal/modules/checkout/orders/payment_state.h"

#include <algorithm>
#include <utility>

namespace qb::checkout {

namespace {

PaymentSplit SplitFor(const PaymentMethod& method, decimal::Decimal amount) {
  return PaymentSplit{method.ID, method.Code(), method.Name, std::move(amount)};
}

}  // namespace

PaymentState NewPaymentState(const decimal::Decimal& total, std::vector<PaymentMethod> methods) {
  PaymentState state;
  state.OrderTotal = total;
  auto chosen = std::ranges::find_if(methods, [](const PaymentMethod& m) { return m.IsActive && m.IsCash(); });
  if (chosen == methods.end()) chosen = std::ranges::find_if(methods, &PaymentMethod::IsActive);
  // Must run before methods is moved from, because chosen points into that vector and is compared
  // with its end.
  if (chosen != methods.end()) state.Splits.push_back(SplitFor(*chosen, total));
  state.Methods = std::move(methods);
  return state;
}

decimal::Decimal PaymentState::Remaining() const {
  decimal::Decimal remaining = OrderTotal - StoreCreditApplied;
  for (const PaymentSplit& split : Splits) remaining -= split.Amount;
  return remaining;
}

decimal::Decimal PaymentState::ChangeDue() const {
  auto cash = std::ranges::find(Splits, std::string("cash"), &PaymentSplit::MethodCode);
  // Tender equal to or below the split gives zero, so change is never negative.
  if (cash == Splits.end() || !(CashTendered > cash->Amount)) return decimal::Decimal();
  return CashTendered - cash->Amount;
}

bool PaymentState::HasCash() const {
  return std::ranges::any_of(Splits, [](const PaymentSplit& split) { return split.MethodCode == "cash"; });
}

bool PaymentState::AddSplit(const PaymentMethod& method) {
  if (Splits.size() >= kMaxSplits) return false;
  Splits.push_back(SplitFor(method, decimal::Decimal()));
  return true;
}

void PaymentState::RemoveSplit(std::ptrdiff_t index) {
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(Splits.size())) return;
  Splits.erase(Splits.begin() + index);
}

}  // namespace qb::checkout
