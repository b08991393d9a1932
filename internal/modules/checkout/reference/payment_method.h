#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace qb::jsonx {
class Value;
struct RecordListLog;
}

namespace qb::checkout {

// The kind of a payment method.
struct PaymentMethodType {
  std::int64_t ID = 0;
  std::string Code;  // "cash", "store_credit", "app_credit", "card", "bank_transfer", ...
  std::string Name;
  bool IsActive = false;

  bool operator==(const PaymentMethodType&) const = default;
};

// One of the store's payment methods, as the backend sends it.
struct PaymentMethod {
  bool IsInstantConfirmation = false;  // not kept by the offline cache
  std::int64_t ID = 0;
  std::string Name;
  bool IsActive = false;
  PaymentMethodType Type;

  const std::string& Code() const { return Type.Code; }
  bool IsCash() const { return Type.Code == "cash"; }
  bool IsStoreCredit() const { return Type.Code == "store_credit"; }

  bool operator==(const PaymentMethod&) const = default;
};

// Reads the backend's JSON array of methods; missing keys keep their zero
// values, a method with a key of the wrong kind is left out and logged.
[[nodiscard]] Result<std::vector<PaymentMethod>> PaymentMethodsFromJSON(const jsonx::Value& reply,
                                                                       const jsonx::RecordListLog& log);

}  // namespace qb::checkout
