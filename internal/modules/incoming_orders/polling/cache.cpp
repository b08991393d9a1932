/*
 * Stores each snapshot of the order list as one table row per entry and rebuilds the list from
 * those rows. Every row repeats the snapshot's total and sync time, so loading needs no second
 * table, and the position column alone carries the order. Saving and loading address one store and
 * filter, while invalidating goes by store alone. Without a database the list operations succeed
 * and touch nothing.
 */
#include "internal/modules/incoming_orders/polling/cache.h"

#include <fmt/format.h>

#include "internal/timetext/timetext.h"

namespace qb::incoming_orders {

std::chrono::nanoseconds CachedList::AgeAt(Time now) const {
  if (SyncedAt == Time{}) return std::chrono::nanoseconds::zero();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now - SyncedAt);
}

Status Cache::Save(const Context& ctx, std::string_view storeID, std::string_view statusFilter,
                   const std::vector<IncomingOrderEntry>& entries, std::int64_t total) {
  if (db_ == nullptr || storeID.empty()) return Ok();
  // Taken once, ahead of the transaction, so that all rows of a snapshot carry the same stamp.
  const std::string syncedAt = timetext::FormatRFC3339Nano(clock_->Now());
  const std::string store(storeID);
  const std::string filter(statusFilter);
  return db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    // The delete runs for an empty page too, so saving no entries leaves no snapshot behind.
    Result<store::ExecResult> cleared =
        tx.Exec(ctx, "DELETE FROM incoming_order_cache WHERE store_id = ? AND status_filter = ?", store, filter);
    if (!cleared) return Fail(cleared.error());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const IncomingOrderEntry& entry = entries[i];
      if (entry.ID.empty()) continue;
      // The position is the index in the given page, not a count of rows written: IDs "b", "", "a"
      // are stored at 0 and 2.
      Result<store::ExecResult> inserted = tx.Exec(
          ctx,
          "INSERT INTO incoming_order_cache "
          "(store_id, status_filter, entry_id, position, payload, total_count, synced_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          store, filter, entry.ID, static_cast<std::int64_t>(i), EntryJSON(entry), total, syncedAt);
      if (!inserted) return Fail(inserted.error());
    }
    return Ok();
  });
}

Result<std::optional<CachedList>> Cache::Load(const Context& ctx, std::string_view storeID,
                                              std::string_view statusFilter) {
  if (db_ == nullptr || storeID.empty()) return std::nullopt;
  Result<store::Rows> rows = db_->Query(ctx,
                                        "SELECT payload, total_count, synced_at FROM incoming_order_cache "
                                        "WHERE store_id = ? AND status_filter = ? ORDER BY position",
                                        std::string(storeID), std::string(statusFilter));
  if (!rows) return Fail(rows.error());
  CachedList list;
  while (rows->Next()) {
    std::string payload;
    std::int64_t total = 0;
    std::string syncedAt;
    if (Status read = rows->Scan(payload, total, syncedAt); !read) return Fail(read.error());
    Result<IncomingOrderEntry> entry = ParseEntry(payload);
    if (!entry) {
      logger_.Warn("incoming order cache: skipping unreadable row", {{"error", entry.error()}});
      continue;
    }
    list.Entries.push_back(std::move(*entry));
    // Only rows that parse reach this point, so the last readable row decides the total.
    list.Total = total;
    if (Result<Time> synced = timetext::ParseRFC3339(syncedAt)) list.SyncedAt = *synced;
  }
  // The loop also ends when reading fails, so the error is checked before the list counts as
  // complete.
  if (Status failed = rows->Err(); !failed) return Fail(failed.error());
  // A page saved empty and one never saved look the same from here.
  if (list.Entries.empty()) return std::nullopt;
  return list;
}

Status Cache::Invalidate(const Context& ctx, std::string_view storeID) {
  if (db_ == nullptr) return Ok();
  return db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    Result<store::ExecResult> deleted =
        tx.Exec(ctx, "DELETE FROM incoming_order_cache WHERE store_id = ?", std::string(storeID));
    if (!deleted) return Fail(deleted.error());
    return Ok();
  });
}

}  // namespace qb::incoming_orders
