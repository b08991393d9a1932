#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/incoming_orders/model/flex.h"

// One online order as the backend's list returns it, and the predicates that
// decide whether it needs staff now. Times stay the backend's texts; the
// predicates parse them when they need them.
namespace qb::incoming_orders {

using Time = std::chrono::system_clock::time_point;

// The meal-plan occurrence behind an order.
struct ScheduledLink {
  std::string OccurrenceID;
  std::string ServiceKind;
  std::int64_t Version = 0;
  std::string ExecutionStatus;
  std::optional<std::string> ReceivedAt;

  friend bool operator==(const ScheduledLink&, const ScheduledLink&) = default;
};

// What staff may do with the order now, as the backend decided.
struct IncomingOrderCapabilities {
  bool CanResolveStockConflict = false;
  bool IsUnresolved = false;
  bool CanAccept = false;
  bool CanReject = false;
  bool CanModify = false;
  bool CanAcknowledge = false;
  bool CanProgressFulfillment = false;

  friend bool operator==(const IncomingOrderCapabilities&, const IncomingOrderCapabilities&) = default;
};

// The customer's chat thread.
struct ThreadRef {
  std::string ChannelID;
  std::int64_t UnreadCount = 0;

  friend bool operator==(const ThreadRef&, const ThreadRef&) = default;
};

// Fields stand in the order of their JSON keys (WriteEntry).
struct IncomingOrderEntry {
  std::optional<ScheduledLink> ScheduledCommerce;
  std::string ID;
  std::string Reference;
  std::string Channel;  // "quarn_menu", "marketplace", "chowdeck", "chat", "assisted", "custom", ...
  std::string Status;   // "pending_acceptance", "accepted", "rejected", "expired", ...
  std::string CustomerName;
  FlexString CustomerPhone;
  std::int64_t ItemCount = 0;
  FlexString Total;  // decimal text
  std::string Currency;
  std::string TimeSincePlaced;  // the backend's own wording of the order's age
  bool RequiresAcceptance = false;
  IncomingOrderCapabilities Capabilities;
  FlexString FulfillmentMethod;
  FlexString OrderStatus;
  std::int64_t SiblingStoreCount = 0;
  std::optional<std::string> ExpiresAt;
  std::optional<std::string> AcknowledgedAt;
  std::string CreatedAt;  // RFC 3339
  std::optional<ThreadRef> Thread;

  bool IsUnresolved() const { return Capabilities.IsUnresolved; }
  bool CanAcceptNow() const { return Capabilities.CanAccept; }
  bool CanRejectNow() const { return Capabilities.CanReject; }
  bool CanResolveStockConflictNow() const { return Capabilities.CanResolveStockConflict; }
  bool CanAcknowledgeNow() const { return Capabilities.CanAcknowledge; }

  // An order whose placing time is missing or unreadable counts as recent.
  bool IsRecentAt(std::chrono::nanoseconds window, Time now) const;
  // Acknowledgeable and placed less than 12 hours ago.
  bool NeedsAcknowledgementAt(Time now) const;
  bool NeedsAcknowledgement() const { return NeedsAcknowledgementAt(std::chrono::system_clock::now()); }
  // What needing action means throughout the monitor: unresolved, or
  // awaiting acknowledgement.
  bool NeedsActionAt(Time now) const { return IsUnresolved() || NeedsAcknowledgementAt(now); }
  bool NeedsAction() const { return NeedsActionAt(std::chrono::system_clock::now()); }
  // How long the order has waited at `now` (0 when placed later), and whether
  // that is known at all (false for a missing or unreadable placing time).
  std::pair<std::chrono::nanoseconds, bool> WaitedForAt(Time now) const;
  std::pair<std::chrono::nanoseconds, bool> WaitedFor() const {
    return WaitedForAt(std::chrono::system_clock::now());
  }
  bool IsResolved() const { return Status == "rejected" || Status == "expired"; }
  // Marketplace and Chowdeck orders are paid when placed, unless they come
  // from a meal plan.
  bool PaidUpfront() const;
  bool HasThread() const { return Thread && !Thread->ChannelID.empty(); }
  bool HasUnread() const { return HasThread() && Thread->UnreadCount > 0; }
  // "" without a thread, the count below 100, else "99+".
  std::string UnreadBadgeLabel() const;

  friend bool operator==(const IncomingOrderEntry&, const IncomingOrderEntry&) = default;
};

// One page of the list.
struct ListResponse {
  std::int64_t Count = 0;  // matching entries over all pages
  std::vector<IncomingOrderEntry> Results;
};

// Reads the entry's members of an object (a detail carries them at its top
// level too). A strict field of the wrong type fails the read.
void ReadEntryFields(jsonx::ObjectReader& r, IncomingOrderEntry& entry);
[[nodiscard]] Status ReadEntry(const jsonx::Value& value, const std::string& path, IncomingOrderEntry& entry);
[[nodiscard]] Result<IncomingOrderEntry> ParseEntry(std::string_view json);
// An entry of the list that cannot be read is left out and logged.
[[nodiscard]] Status ReadListResponse(const jsonx::Value& value, ListResponse& list, const jsonx::RecordListLog& log);
[[nodiscard]] Result<ListResponse> ParseListResponse(std::string_view json, const jsonx::RecordListLog& log);

// The entry's members, in their key order, into an open object.
void WriteEntryFields(jsonx::Writer& w, const IncomingOrderEntry& entry);
// The entry as one compact JSON object.
std::string EntryJSON(const IncomingOrderEntry& entry);

}  // namespace qb::incoming_orders
