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
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"
#include "internal/store/store.h"

namespace qb::protect {
class Protector;
}

// The last page 1 of the online-order list per store and status filter, kept
// in the local database so that the online-order screen shows the last known
// orders at once while its own request still runs. It also keeps the
// meal-plan action journal (scheduled_journal.cpp).
namespace qb::incoming_orders {

// The key name under which the journal's protection key is kept.
inline constexpr std::string_view kJournalKeyName = "scheduled-requests";

// The journal rows of one staff member and store, oldest write first, and
// the failure that cut the reading short, if any.
struct ScheduledJournal {
  std::vector<ScheduledRequest> Requests;
  Status Read = Ok();
};

// "scheduled-request:<actor>:<store>", each part escaped as a query
// component so that a ":" inside one cannot split the key.
std::string scheduledRequestKey(std::string_view actorID, std::string_view storeID);
// The request's row: scheduledRequestKey, ":" and its escaped Resource.
std::string scheduledResourceKey(const ScheduledRequest& request);

struct CachedList {
  std::vector<IncomingOrderEntry> Entries;  // in the backend's order
  std::int64_t Total = 0;                   // the listing's count over all pages
  Time SyncedAt{};                          // the zero time when unreadable

  // How old the snapshot is at `now`; zero when SyncedAt is unknown.
  std::chrono::nanoseconds AgeAt(Time now) const;
};

class Cache {
 public:
  // Without a database every list operation does nothing. Snapshots and
  // journal rows are stamped with the clock's time. Journal values hold a
  // pass's authorisation and are kept only in the protector's form: without
  // a database or a protector the journal is unavailable.
  Cache(std::shared_ptr<store::Store> db, logging::Logger logger, std::shared_ptr<const clock::Clock> clock,
        std::shared_ptr<protect::Protector> protector = nullptr)
      : db_(std::move(db)), logger_(std::move(logger)), clock_(std::move(clock)), protector_(std::move(protector)) {}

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

  // The meal-plan action journal: at most one unsettled action per staff
  // member, store and occurrence or subscription, written before it is sent
  // and cleared once it settles. Each fails with
  // ErrRecoveryStorageUnavailable when there is no journal.

  // Writes the request's row, replacing an earlier one of its resource.
  [[nodiscard]] Status SaveScheduledRequest(const Context& ctx, const ScheduledRequest& request);
  // The unsettled actions of the staff member and store. A row that does not
  // read ("undecodable") or belongs to someone or somewhere else ("identity
  // mismatch") is skipped with a warning and left in place.
  [[nodiscard]] Result<ScheduledJournal> LoadScheduledRequests(const Context& ctx, std::string_view actorID,
                                                               std::string_view storeID);
  // Deletes the request's row, and the row under the bare key when it holds
  // the same path and body.
  [[nodiscard]] Status ClearScheduledRequest(const Context& ctx, const ScheduledRequest& request);

 private:
  Status journalAvailable() const;
  Result<std::string> sealJournalValue(const ScheduledRequest& request) const;
  Result<ScheduledRequest> openJournalValue(std::string_view stored) const;

  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;
  std::shared_ptr<const clock::Clock> clock_;
  std::shared_ptr<protect::Protector> protector_;
};

}  // namespace qb::incoming_orders
