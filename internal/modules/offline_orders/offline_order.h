#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace qb::offline_orders {

using Time = std::chrono::system_clock::time_point;

// Where a queued sale stands. Its text form is what the "status" column holds.
// (The name is the queue's own; results of this package are qb::Status.)
// kUnknown is a column text this build does not know (written by hand or by
// a later version): the row is still read, but it is neither waiting nor
// failed, and it is never sent.
enum class Status { kQueued, kSyncing, kSynced, kFailed, kUnknown };

// "queued", "syncing", "synced" or "failed"; "unknown" for kUnknown.
std::string_view StatusText(Status status);
// The status a column text names; an error for any other text.
[[nodiscard]] Result<Status> ParseStatus(std::string_view text);

// One captured sale: the exact place-order body to post again, its
// idempotency key (also inside the body) and how sending it has gone.
struct OfflineOrder {
  std::string ID;              // a ULID
  std::string IdempotencyKey;  // the cart's station reference; unique
  std::string LocalRef;        // "OFFLINE-" and 4 hexadecimal characters, shown and printed
  std::string StoreID;         // the re-post goes to this store
  std::string Payload;         // the JSON body, exactly the text to post
  offline_orders::Status Status = Status::kQueued;
  std::int64_t Attempts = 0;  // failed tries since queued or last re-queued by staff
  std::optional<std::string> LastError;
  bool StockFlagged = false;  // accepted with a stock shortfall to review
  std::optional<std::string> SyncedOrderID;
  std::optional<std::string> SyncedOrderNumber;
  Time CreatedAt{};  // UTC, whole seconds
  std::optional<Time> SyncedAt;

  bool operator==(const OfflineOrder&) const = default;
};

// A body's payment method amounts, as the queue's reads give them (the store
// reads them, the body never leaving it): each as written, a string's text or a number's literal, "" for any
// other amount or a method that is no object. A body that is not JSON, or
// whose "payment"."payment_methods" is no array, has none. Keys match as the
// till writes them: exactly, the first of a repeated one.

// A listed sale and its payment methods' amounts, in the body's order.
struct ListedOrder {
  OfflineOrder order;
  std::vector<std::string> tenders;

  bool operator==(const ListedOrder&) const = default;
};

// One payment method's amount of a sale not yet through (queued, syncing or
// failed).
struct OutstandingTender {
  offline_orders::Status status = Status::kQueued;
  std::string amount;

  bool operator==(const OutstandingTender&) const = default;
};

}  // namespace qb::offline_orders
