/*
 * Keeps the starting point of a table's pull in the database, preferring a held cursor over the
 * newest stored stamp.
 */
#include "internal/modules/connect/mirrors/pull_cursor.h"

#include <fmt/format.h>

namespace qb::connect {

PullCursor::PullCursor(std::shared_ptr<store::Store> db, std::string table, logging::Logger logger)
    : db_(std::move(db)), table_(std::move(table)), logger_(std::move(logger)) {}

std::string PullCursor::Read(const Context& ctx) const {
  std::string held;
  // A held empty text is returned as it is: it stands for a full pull that did not finish, and
  // falling through to MAX would skip its missing rows.
  if (db_->QueryRow(ctx, "SELECT cursor FROM supply_sync_state WHERE name = ?", table_).Scan(held)) return held;
  // MAX over an empty table yields one row holding NULL, hence the optional.
  std::optional<std::string> newest;
  if (!db_->QueryRow(ctx, fmt::format("SELECT MAX(updated_at) FROM {}", table_)).Scan(newest)) return "";
  return newest.value_or("");
}

void PullCursor::Hold(const Context& ctx, std::string_view since) const {
  auto held = db_->Exec(ctx,
                        "INSERT INTO supply_sync_state(name, cursor) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET "
                        "cursor = excluded.cursor",
                        table_, since);
  // A failure is just logged, so the error that ended the run stays the one reported.
  if (!held) logger_.Warn("could not hold the sync cursor", {{"table", table_}, {"error", held.error()}});
}

void PullCursor::Release(const Context& ctx) const {
  auto released = db_->Exec(ctx, "DELETE FROM supply_sync_state WHERE name = ?", table_);
  if (!released) logger_.Warn("could not release the sync cursor", {{"table", table_}, {"error", released.error()}});
}

std::optional<timetext::Time> LastSyncedAt(const Context& ctx, store::Querier& db, std::string_view table) {
  std::optional<std::string> newest;
  // The table name is spliced into the SQL, as an identifier cannot be bound.
  if (!db.QueryRow(ctx, fmt::format("SELECT MAX(synced_at) FROM {}", table)).Scan(newest) || !newest) return {};
  auto parsed = timetext::ParseSQLite(*newest);
  if (!parsed) return {};
  return *parsed;
}

}  // namespace qb::connect
