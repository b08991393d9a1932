#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/decimal/decimal.h"
#include "internal/modules/analytics/envelope.h"

// The till's snapshot of a sale or open tab being voided: what the policy
// judges, the void dialog shows, a void record keeps and the VOID slip prints.
namespace qb::checkout {

// Payment method classes.
inline constexpr std::string_view kPayCash = "cash";
inline constexpr std::string_view kPayCard = "card";
inline constexpr std::string_view kPayWallet = "wallet";
inline constexpr std::string_view kPayTransfer = "transfer";
inline constexpr std::string_view kPayStoreCredit = "store_credit";
inline constexpr std::string_view kPayOther = "other";

// The class of a payment method from its type code, or from its display name
// when the code holds no word at all.
std::string ClassifyPaymentMethod(std::string_view code, std::string_view name);

// How staff read a non-cash class in the void texts: "card", "app wallet",
// "transfer", "store credit", else "a non-cash method".
std::string_view PaymentClassLabel(std::string_view method);

struct VoidItem {
  std::string Name;
  std::string Quantity;
  std::string UnitPrice;
  std::string Total;
  std::string ProductID;
  std::string StationID;

  bool operator==(const VoidItem&) const = default;
};

struct VoidPayment {
  std::string ID;
  std::string Method;  // one of the classes above
  std::string Name;    // the method's display name
  std::string Amount;  // decimal text
  bool Paid = false;

  bool operator==(const VoidPayment&) const = default;
};

struct VoidTarget {
  using Time = std::chrono::system_clock::time_point;

  analytics::Attribution AnalyticsActor;
  std::string OrderID;
  std::string OrderNumber;  // an offline sale's local reference; a tab's label
  std::string OfflineKey;
  std::string StationRef;  // "client:" + kitchen reference; empty when unknown
  std::string CreatedByID;
  std::string CreatedByEmail;
  Time CreatedAt{};  // zero when unknown
  std::string Status;
  std::string Total;  // decimal text
  std::string Currency;
  std::vector<VoidItem> Items;
  std::vector<VoidPayment> Payments;
  bool Marketplace = false;
  bool PosPayBound = false;

  bool operator==(const VoidTarget&) const = default;

  std::vector<VoidPayment> PaidPayments() const;
  // The paid cash amounts summed; amounts that are no decimal are skipped.
  decimal::Decimal CashToReturn() const;
  // The sale was already cancelled or refunded.
  bool IsClosed() const;
};

// The stored form (JSON), read back with the same keys; an unreadable text
// fails.
std::string EncodeVoidTarget(const VoidTarget& target);
[[nodiscard]] Result<VoidTarget> DecodeVoidTarget(std::string_view text);

}  // namespace qb::checkout
