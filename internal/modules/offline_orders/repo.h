#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/offline_orders/offline_order.h"
#include "internal/store/store.h"

namespace qb::offline_orders {

// "offline order already queued": a row with that idempotency key exists.
extern const Error ErrAlreadyQueued;

// A row whose tries have failed this often is never listed for sending again
// until staff re-queue it.
inline constexpr std::int64_t kMaxAttempts = 12;

// What the offline orders screen shows, read in one transaction so that the
// list and the figures never straddle a capture or a sync.
struct QueueOverview {
  std::vector<ListedOrder> recent;               // as ListRecent, with their tenders
  std::int64_t pending = 0;                      // as CountPending
  std::int64_t failed = 0;                       // as CountFailed
  std::vector<OutstandingTender> outstanding;    // every tender of the rows not yet through
};

// The offline order queue over the "offline_orders" table. It takes no lock:
// each statement is atomic on the store's one connection, and attempts are
// added in SQL, so concurrent writers never lose a count. Nothing is retried
// here; a failed statement leaves the rows as they were. Rows are never
// deleted: a synced row is the record of what was sent.
class Repo {
 public:
  explicit Repo(std::shared_ptr<store::Store> db);

  // Adds the order as "queued" now, with a new ULID when its ID is empty;
  // on success the record's ID and Status are set. A key already queued
  // fails with ErrAlreadyQueued and leaves the first row as it was.
  [[nodiscard]] qb::Status Enqueue(const Context& ctx, OfflineOrder& order);
  // Rows still to send (queued or syncing, fewer than kMaxAttempts tries),
  // oldest first; at most `limit`, 100 when it is below 1.
  [[nodiscard]] Result<std::vector<OfflineOrder>> ListUnsynced(const Context& ctx, std::int64_t limit);
  // Every row, newest first; at most `limit`, 50 when it is below 1.
  [[nodiscard]] Result<std::vector<OfflineOrder>> ListRecent(const Context& ctx, std::int64_t limit);
  // ListRecent with `limit` and its rows' tenders, the counts and the
  // tenders of every row not yet through, as of one moment; no body is
  // parsed outside the store.
  [[nodiscard]] Result<QueueOverview> ReadOverview(const Context& ctx, std::int64_t limit);
  // None, and no error, when no row has the key.
  [[nodiscard]] Result<std::optional<OfflineOrder>> GetByIdempotencyKey(const Context& ctx, std::string_view key);

  [[nodiscard]] qb::Status MarkSyncing(const Context& ctx, std::string_view id);
  [[nodiscard]] qb::Status MarkSynced(const Context& ctx, std::string_view id, std::string_view order_id,
                                      std::string_view order_number, bool stock_flagged);
  // A try the backend refused, though not for good: one attempt spent,
  // "failed" once `attempts_before` plus this one reach kMaxAttempts, else
  // "queued" again. An empty error text stores no error.
  [[nodiscard]] qb::Status MarkRetry(const Context& ctx, std::string_view id, std::int64_t attempts_before,
                                     std::string_view error_text);
  // A try that a later one can pass (no reply, an outage, a busy backend):
  // "queued" again with its error, no attempt spent.
  [[nodiscard]] qb::Status MarkUnsent(const Context& ctx, std::string_view id, std::string_view error_text);
  // The backend refused the body.
  [[nodiscard]] qb::Status MarkFailed(const Context& ctx, std::string_view id, std::string_view error_text);
  // Rows a stop or crash left "syncing" go back to "queued", attempts kept.
  [[nodiscard]] qb::Status ResetSyncing(const Context& ctx);
  // Every failed row back to "queued" with no attempts and no error; the
  // number of rows changed.
  [[nodiscard]] Result<std::int64_t> RequeueFailed(const Context& ctx);
  // Rows queued or syncing.
  [[nodiscard]] Result<std::int64_t> CountPending(const Context& ctx);
  [[nodiscard]] Result<std::int64_t> CountFailed(const Context& ctx);

 private:
  template <store::Argument... Args>
  qb::Status update(const Context& ctx, std::string_view step, std::string_view sql, Args&&... args);

  std::shared_ptr<store::Store> db_;
};

}  // namespace qb::offline_orders
