#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/entry.h"
#include "internal/store/store.h"

// The last page 1 of the online-order list per store and status filter, kept
// in the local database so that the online-order screen shows the last known
// orders at once while its own request still runs.
namespace qb::incoming_orders {

struct CachedList {
  std::vector<IncomingOrderEntry> Entries;  // in the backend's order
  std::int64_t Total = 0;                   // the listing's count over all pages
  Time SyncedAt{};                          // the zero time when unreadable

  // How old the snapshot is at `now`; zero when SyncedAt is unknown.
  std::chrono::nanoseconds AgeAt(Time now) const;
};

class Cache {
 public:
  // Without a database every operation does nothing. Snapshots are stamped
  // with the clock's time.
  Cache(std::shared_ptr<store::Store> db, logging::Logger logger, std::shared_ptr<const clock::Clock> clock)
      : db_(std::move(db)), logger_(std::move(logger)), clock_(std::move(clock)) {}

  // Replaces the snapshot of (store, filter) in one transaction, so a failure
  // keeps the previous one whole. An entry without an ID is left out and its
  // position stays unused. An empty store ID writes nothing.
  [[nodiscard]] Status Save(const Context& ctx, std::string_view storeID, std::string_view statusFilter,
                            const std::vector<IncomingOrderEntry>& entries, std::int64_t total);

  // The snapshot of (store, filter); none when there is no readable entry.
  // Unreadable rows are skipped with a warning.
  [[nodiscard]] Result<std::optional<CachedList>> Load(const Context& ctx, std::string_view storeID,
                                                       std::string_view statusFilter);

  // Deletes every snapshot of the store.
  [[nodiscard]] Status Invalidate(const Context& ctx, std::string_view storeID);

 private:
  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;
  std::shared_ptr<const clock::Clock> clock_;
};

}  // namespace qb::incoming_orders
