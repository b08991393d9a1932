// The items in the database, so that a prompt or a copy in progress survives
// a restart and a settled ticket is still not taken over twice.
#include <cstdint>
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/print/stations/failover/failover_manager.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/timetext/timetext.h"

namespace qb::print::failover {
namespace {

// Used for the rows and for the cutoff in restore alike. The database compares the two as text, so
// they must share one format.
std::string StoredTime(FailoverManager::Time time) { return timetext::FormatRFC3339Nano(time); }

// An unreadable time reads as the zero time.
FailoverManager::Time ReadTime(std::string_view text) {
  return timetext::ParseRFC3339(text).value_or(FailoverManager::Time{});
}

// The other states, "pending", "printing" and "failed", are live and come back as items.
bool Settled(std::string_view state) { return state == "printed" || state == "dismissed"; }

}  // namespace

// Inserts the item or updates the row with its ID. An update leaves the payload, mode, reason,
// station and creation time as first stored, so a change to one of those would not reach the row.
// A failed write is only logged: the item goes on in memory, and a restart would see the older row
// or none.
void FailoverManager::persist(const Record& rec) const {
  if (!db_) return;
  const FailoverItem& item = rec.item;
  auto stored =
      db_->Exec(Context::Background(),
                "INSERT INTO print_failovers (id, job_id, idempotency_key, station_id, station_name, order_number, "
                "host_name, reason, mode, payload, state, error, copy_key, attempts, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT(id) DO UPDATE SET job_id = excluded.job_id, host_name = excluded.host_name, "
                "state = excluded.state, error = excluded.error, copy_key = excluded.copy_key, "
                "attempts = excluded.attempts, updated_at = excluded.updated_at",
                item.ID, item.JobID, item.IdempotencyKey, item.StationID, item.StationName, item.OrderNumber,
                item.HostName, item.Reason, item.Mode, ToJSON(item.Payload), item.State, item.Error, rec.copyKey,
                rec.attempts, StoredTime(item.CreatedAt), StoredTime(item.UpdatedAt));
  if (!stored) logger_.Warn("persist failover", {{"failover_id", item.ID}, {"error", stored.error()}});
}

// Needed when an item changes its ID, as persist would otherwise leave the old row beside the new
// one. If the delete fails, the old row comes back at the next start.
void FailoverManager::deletePersisted(std::string_view id) const {
  if (!db_) return;
  if (auto deleted = db_->Exec(Context::Background(), "DELETE FROM print_failovers WHERE id = ?", id); !deleted) {
    logger_.Warn("delete persisted failover", {{"failover_id", std::string(id)}, {"error", deleted.error()}});
  }
}

// Reads the rows without the lock, files them under mu_, then asks the spooler about interrupted
// copies with the lock released again.
void FailoverManager::restore() {
  if (!db_) return;
  const Context ctx = Context::Background();
  const Time now = now_();
  // Runs before the read so that expired settlements are not remembered again. Only settled rows
  // age out; a prompt that is days old is still restored. With a 24-hour memory, a row settled 25
  // hours ago goes and one settled 23 hours ago stays.
  if (auto pruned = db_->Exec(ctx,
                              "DELETE FROM print_failovers WHERE state IN ('printed', 'dismissed') "
                              "AND updated_at < ?",
                              StoredTime(now - kResolvedMemory));
      !pruned) {
    logger_.Warn("prune persisted failovers", {{"error", pruned.error()}});
  }

  auto rows = db_->Query(ctx,
                         "SELECT id, job_id, idempotency_key, station_id, station_name, order_number, host_name, "
                         "reason, mode, payload, state, error, copy_key, attempts, created_at, updated_at "
                         "FROM print_failovers ORDER BY created_at");
  if (!rows) {
    logger_.Warn("restore failovers", {{"error", rows.error()}});
    return;
  }
  std::vector<Record> stored;
  while (rows->Next()) {
    Record rec;
    FailoverItem& item = rec.item;
    std::string payload, created, updated;
    std::int64_t attempts = 0;
    if (Status read = rows->Scan(item.ID, item.JobID, item.IdempotencyKey, item.StationID, item.StationName,
                                 item.OrderNumber, item.HostName, item.Reason, item.Mode, payload, item.State,
                                 item.Error, rec.copyKey, attempts, created, updated);
        !read) {
      logger_.Warn("restore failover row", {{"error", read.error()}});
      // One bad row costs only its own ticket; the rest are still restored.
      continue;
    }
    // An unreadable payload becomes an empty one, so staff still see the item although it has no
    // lines to reprint.
    item.Payload = ParseReceiptPayload(payload).value_or(ReceiptPayload{});
    item.CreatedAt = ReadTime(created);
    item.UpdatedAt = ReadTime(updated);
    rec.attempts = static_cast<int>(attempts);
    stored.push_back(std::move(rec));
  }
  // The rows read before a failure part-way are whole; they are kept.
  if (Status read = rows->Err(); !read) logger_.Warn("restore failovers", {{"error", read.error()}});
  rows->Close();

  // Filled under the lock and worked through after it, because settling calls the spooler.
  std::vector<std::pair<RecordPtr, std::string>> printing;  // with their copy keys
  std::size_t held = 0;
  {
    std::lock_guard lock(mu_);
    for (Record& rec : stored) {
      if (Settled(rec.item.State)) {
        // Remembered with the time it was settled, not the time of the restart, so restarting does
        // not lengthen the day.
        rememberLocked(rec.item, rec.item.State, rec.item.UpdatedAt);
        continue;
      }
      // An item already in memory is newer than its row and wins; it also keeps a second Start
      // from listing it twice.
      if (byKey_.contains(rec.item.ID)) continue;
      auto held_rec = std::make_shared<Record>(std::move(rec));
      items_.push_back(held_rec);
      byKey_.insert_or_assign(held_rec->item.ID, held_rec);
      if (held_rec->item.State == "printing") {
        // Lets the outcome of a copy that is still in the spooler's queue find its item by copy
        // key.
        if (!held_rec->copyKey.empty()) byLocal_.insert_or_assign(held_rec->copyKey, held_rec);
        printing.emplace_back(held_rec, held_rec->copyKey);
      }
    }
    held = items_.size();
  }
  if (held > 0) logger_.Info("restored station ticket failovers", {{"count", held}});
  // Without a spooler there is nothing to ask, and items restored as "printing" keep that state.
  if (!spooler_) return;
  // A copy whose job is gone never reached the spooler before the restart.
  // Each outcome is kept on its item; the error is for a waiting caller, and
  // none waits here.
  for (const auto& [rec, copyKey] : printing) (void)settleFromSpooler(rec, copyKey, false);
}

}  // namespace qb::print::failover
