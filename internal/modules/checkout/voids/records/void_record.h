#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/checkout/voids/records/void_target.h"
#include "internal/modules/checkout/voids/records/void_wire.h"

// One void this till asked for or adopted, as a plain value: every copy is
// deep (its own wire, returns and target lists).
namespace qb::checkout {

inline constexpr std::string_view kVoidKindOrder = "order";
inline constexpr std::string_view kVoidKindTab = "tab";

// Where the till stands with a void.
inline constexpr std::string_view kPhaseSending = "sending";
inline constexpr std::string_view kPhaseQueuedOffline = "queued_offline";
inline constexpr std::string_view kPhaseQueuedRequest = "queued_request";
inline constexpr std::string_view kPhaseSynced = "synced";
inline constexpr std::string_view kPhaseStranded = "stranded";
inline constexpr std::string_view kPhaseDismissed = "dismissed";

// The signed-in staff member.
struct VoidActor {
  std::string ID;
  std::string Email;
  std::string Name;
  std::string Role;

  bool operator==(const VoidActor&) const = default;
};

// The cashier's confirmation that one refund leg was handed back.
struct VoidReturn {
  std::string PaymentID;
  std::string Method;
  std::string Amount;
  std::string Reference;  // "till-return:<void id>:<payment id>"; empty without a backend void
  bool LocalOnly = false;  // confirmed before the backend described the void
  bool Synced = false;     // the backend accepted the confirmation
  std::chrono::system_clock::time_point ConfirmedAt{};

  bool operator==(const VoidReturn&) const = default;
};

// The reference under which the backend learns that a leg was handed back.
std::string tillReturnReference(std::string_view void_id, std::string_view payment_id);

// A refund leg the till still owes.
struct OwedRefund {
  std::string PaymentID;
  std::string Method;
  std::string Amount;
  std::string Currency;

  bool operator==(const OwedRefund&) const = default;
};

struct VoidRecord {
  using Time = std::chrono::system_clock::time_point;

  std::string ClientRequestID;  // a v4 UUID, or "adopted-<void id>"
  std::string VoidID;
  std::string Kind;
  std::string StoreID;
  std::string OrderID;
  std::string OrderNumber;  // a tab's label for a tab
  std::string OfflineKey;
  std::string ClientRef;
  std::string TabID;
  std::string ReasonCode;
  std::string ReasonNote;
  std::string Phase;
  std::string Status;
  bool Offline = false;  // carried out on this till while offline
  Time OccurredAt{};
  std::string RequestedBy;
  std::string RequestedEmail;
  std::string RequestedID;
  VoidTarget Target;
  std::optional<VoidWire> Wire;
  std::string SlipKey;
  bool SlipPrinted = false;
  std::string Error;
  std::int64_t Attempts = 0;
  Time CreatedAt{};
  Time UpdatedAt{};
  std::map<std::string, VoidReturn> Returns;  // by payment id
  bool Held = false;  // only on copies handed out to screens; never stored

  bool operator==(const VoidRecord&) const = default;

  std::vector<OwedRefund> OwedRefunds() const;
  // The void still needs the till's attention.
  bool Open() const;
  // The sync loop asks the backend about it.
  bool pollable() const;
  bool TabPending() const;
  bool isRequester(const VoidActor& actor) const;
  // As the latest void of its sale, it stands in the way of another: all do
  // but one that ended rejected or failed without being carried out here.
  bool blocksNewVoid() const;
  // A confirmed leg the backend has not yet accepted.
  bool hasUnsyncedReturn() const;
};

}  // namespace qb::checkout
