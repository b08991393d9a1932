#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace qb::jsonx {
class Value;
}

// What the backend says about app/QR payments: a sale paid on the customer's
// phone through the consumer app. Money is in integer minor units
// (hundredths of the currency unit).
namespace qb::checkout {

// Money the till must hand back to the customer.
struct PosPayTillRefund {
  std::string PaymentID;        // "payment_id"
  std::int64_t AmountMinor = 0; // "amount_minor"
  std::string Status;           // "status": "refunded" once confirmed

  friend bool operator==(const PosPayTillRefund&, const PosPayTillRefund&) = default;
};

// One payment session as the backend returns it. The backend decides every
// change of Status; the till only reads it.
struct PosPaySession {
  std::string ID;                            // "id": a UUID
  std::string StoreID;                       // "store_id"
  std::string StoreName;                     // "store_name"
  std::string Status;                        // "status"
  std::int64_t Revision = 0;                 // "revision": grows with every change
  std::string Currency;                      // "currency"
  std::int64_t AmountMinor = 0;              // "amount_minor": the sale
  std::int64_t RewardsMinor = 0;             // "store_credit_applied_minor"
  std::int64_t AppCreditMinor = 0;           // "app_credit_applied_minor"
  std::int64_t RemainderMinor = 0;           // "remainder_minor": still to pay
  std::optional<std::string> OrderID;        // "order_id": the order the backend made for it
  std::optional<std::string> OrderNumber;    // "order_number"
  bool OrderPaid = false;                    // "order_paid"
  std::optional<std::string> CustomerName;   // "customer_name": once the customer is known
  std::int64_t RewardsBalanceMinor = 0;      // "store_credit_balance_minor"
  std::int64_t RewardsOfferMinor = 0;        // "store_credit_offer_minor"
  std::string TillURL;                       // "till_url": what the till's QR code encodes
  std::string ShortCode;                     // "short_code": typed by the customer instead
  std::string InvitationStatus;              // "invitation_status": a request pushed to a phone
  std::vector<PosPayTillRefund> TillRefunds; // "till_refunds"

  // The sale is settled: the order exists and is fully paid, nothing remains
  // and the session is "completed" or "closed".
  bool Paid() const;

  friend bool operator==(const PosPaySession&, const PosPaySession&) = default;
};

// Whether app payment is offered for a store, and how to name it.
struct PosPayCapability {
  bool Enabled = false;     // "enabled"
  std::string Reason;       // "reason": why not
  std::string AppBrand;     // "app_brand"
  std::string CreditName;   // "credit_name": the store credit's name
  std::string BrowserURL;   // "browser_url"

  friend bool operator==(const PosPayCapability&, const PosPayCapability&) = default;
};

// What the backend knows of the customer behind a phone number.
struct PosPayLookup {
  std::optional<std::string> CustomerName;  // "customer_name"
  std::int64_t RewardsBalanceMinor = 0;     // "store_credit_balance_minor"
  std::int64_t RewardsOfferMinor = 0;       // "store_credit_offer_minor"

  friend bool operator==(const PosPayLookup&, const PosPayLookup&) = default;
};

// Readers of the replies: unknown keys ignored, missing and null ones left
// empty, a member of another kind failing.
[[nodiscard]] Status ReadPosPaySession(const jsonx::Value& reply, PosPaySession& session);
[[nodiscard]] Status ReadPosPayCapability(const jsonx::Value& reply, PosPayCapability& capability);
[[nodiscard]] Status ReadPosPayLookup(const jsonx::Value& reply, PosPayLookup& lookup);

// The session's JSON in field order, "till_url" and "short_code" left out
// when empty and absent texts as null.
std::string ToJSON(const PosPaySession& session);

}  // namespace qb::checkout
