#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/reference/payment_method.h"

namespace qb::checkout {

// One part of a payment: a method and the amount paid with it.
struct PaymentSplit {
  std::int64_t MethodID = 0;
  std::string MethodCode;
  std::string MethodName;
  decimal::Decimal Amount;

  bool operator==(const PaymentSplit&) const = default;
};

// The tender of one payment. One payment screen owns it, so it has no lock.
struct PaymentState {
  static constexpr std::size_t kMaxSplits = 4;

  std::vector<PaymentMethod> Methods;
  std::vector<PaymentSplit> Splits;
  decimal::Decimal CashTendered;
  decimal::Decimal OrderTotal;
  decimal::Decimal StoreCreditApplied;
  bool UseStoreCredit = false;

  // OrderTotal less store credit and every split; negative when overpaid.
  decimal::Decimal Remaining() const;
  bool IsComplete() const { return Remaining().IsZero(); }
  // What the cash handed over exceeds the first cash split by, else zero.
  decimal::Decimal ChangeDue() const;
  bool HasCash() const;
  // Appends a zero split for `method`; false, adding nothing, at kMaxSplits.
  bool AddSplit(const PaymentMethod& method);
  // Out-of-range indexes change nothing.
  void RemoveSplit(std::ptrdiff_t index);
};

// A state for `total` with one split for the whole of it: on the first
// active cash method, else on the first active method, else none.
PaymentState NewPaymentState(const decimal::Decimal& total, std::vector<PaymentMethod> methods);

}  // namespace qb::checkout
