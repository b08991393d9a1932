#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace qb::jsonx {
struct RecordListLog;
}  // namespace qb::jsonx

// A void as the backend describes it, read leniently from its replies, pushes
// and lists, and kept on the till in a stored form that reads back strictly.
namespace qb::checkout {

// The backend's void statuses.
inline constexpr std::string_view kVoidPendingApproval = "pending_approval";
inline constexpr std::string_view kVoidApproved = "approved";
inline constexpr std::string_view kVoidRejected = "rejected";
inline constexpr std::string_view kVoidFailed = "failed";
inline constexpr std::string_view kVoidCompleted = "completed";

struct VoidPerson {
  std::string ID;
  std::string Name;

  bool operator==(const VoidPerson&) const = default;
};

// One refund leg the till hands back to the customer.
struct TillRefund {
  std::string PaymentID;
  std::string Method;  // payment class, lower case
  std::string Amount;  // decimal text
  std::string Currency;
  std::string Status;  // "required" while owed, "returned" once handed back
  std::string Reference;
  std::string ConfirmedBy;
  std::string ConfirmedAt;

  bool operator==(const TillRefund&) const = default;

  bool Required() const { return Status == "required"; }
  bool Returned() const { return Status == "returned"; }
  bool IsCash() const { return Method == "cash"; }
};

struct VoidWire {
  std::string ID;
  std::string OrderID;
  std::string OrderNumber;
  std::string ClientRef;
  std::string Status;
  std::string ApprovalMode;
  std::string ReasonCode;
  std::string ReasonNote;
  std::optional<VoidPerson> RequestedBy;
  std::optional<VoidPerson> DecidedBy;
  std::string DecidedAt;
  std::string DecisionNote;
  std::vector<TillRefund> TillRefunds;
  std::string CashToReturn;
  std::string Currency;
  bool StationSent = false;
  std::string Error;
  std::string ChangeRequestID;
  std::string CreatedAt;
  std::string ExecutedAt;
  std::string RequestedDevice;
  std::string ClientRequestID;

  bool operator==(const VoidWire&) const = default;

  std::vector<TillRefund> RequiredRefunds() const;
  std::string RequestedByName() const;
  std::string DecidedByName() const;
};

// One void object. Errors, in the order checked: "empty void", "parse void:
// <cause>", "void has no id", "void has no status".
[[nodiscard]] Result<VoidWire> ParseVoidWire(std::string_view raw);
// The void of a text that may wrap it as {"void": {...}}; a "void" that is
// absent, empty or null means the whole text is the void.
std::string voidEnvelopeBody(std::string_view raw);
// The void of such a text.
[[nodiscard]] Result<VoidWire> parseVoidEnvelope(std::string_view raw);
// An array of voids, or an object whose "voids" and "results" arrays are
// joined in that order. Elements that do not read are left out and logged; a
// text that does not decode fails with "parse void list: <cause>".
[[nodiscard]] Result<std::vector<VoidWire>> parseVoidList(std::string_view raw, const jsonx::RecordListLog& log);

// The stored form and its strict reading.
std::string EncodeStoredVoidWire(const VoidWire& wire);
[[nodiscard]] Result<VoidWire> DecodeStoredVoidWire(std::string_view text);

}  // namespace qb::checkout
