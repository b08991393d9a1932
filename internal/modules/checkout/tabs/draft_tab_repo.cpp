/*
 * Maps parked tabs to rows of draft_tabs, with the cart as encoded text and the creation time as
 * SQLite text with milliseconds. LoadAll returns the readable tabs together with the highest
 * number found, from which the manager continues its numbering. Database errors go back to the
 * caller with the failed step named.
 */
#include "internal/modules/checkout/tabs/draft_tab_repo.h"

#include <algorithm>
#include <string>
#include <utility>

#include "internal/modules/checkout/cart/cart_snapshot_json.h"
#include "internal/timetext/timetext.h"

namespace qb::checkout {

DraftTabRepo::DraftTabRepo(std::shared_ptr<store::Store> db, logging::Logger logger)
    : db_(std::move(db)), logger_(std::move(logger)) {}

Status DraftTabRepo::Save(const Context& ctx, const DraftTab& tab) {
  // Replacing lets a tab be saved again under its own ID, as MarkStationFired does after changing
  // the snapshot.
  auto written = db_->Exec(ctx,
                           "INSERT OR REPLACE INTO draft_tabs (id, label, snapshot, created_at) VALUES (?, ?, ?, ?)",
                           tab.ID, tab.Label, EncodeCartSnapshot(tab.Snapshot),
                           timetext::FormatSQLiteMillis(tab.CreatedAt));
  if (!written) return FailWrap(written.error(), "save draft tab");
  return Ok();
}

Result<StoredTabs> DraftTabRepo::LoadAll(const Context& ctx) {
  // The times are text with the year first and fixed widths, so sorting them as text also sorts
  // them by time.
  auto rows = db_->Query(ctx, "SELECT id, label, snapshot, created_at FROM draft_tabs ORDER BY created_at ASC");
  if (!rows) return FailWrap(rows.error(), "list draft tabs");
  StoredTabs stored;
  while (rows->Next()) {
    DraftTab tab;
    std::string snapshot, created_at;
    if (auto read = rows->Scan(tab.ID, tab.Label, snapshot, created_at); !read) {
      return FailWrap(read.error(), "scan draft tab");
    }
    // Counted before the checks that may skip the row: a row "tab-11-6" with an unreadable time
    // gives no tab but still pushes the next number to 12.
    stored.HighestNumber = std::max(stored.HighestNumber, TabNumber(tab.ID));
    auto created = timetext::ParseSQLite(created_at);
    if (!created) {
      logger_.Warn("skipping draft tab with unreadable time", {{"id", tab.ID}, {"error", created.error()}});
      continue;
    }
    auto decoded = DecodeCartSnapshot(snapshot);
    if (!decoded) {
      logger_.Warn("skipping draft tab with unreadable snapshot", {{"id", tab.ID}, {"error", decoded.error()}});
      continue;
    }
    tab.CreatedAt = *created;
    tab.Snapshot = std::move(*decoded);
    stored.Tabs.push_back(std::move(tab));
  }
  // The loop also ends when reading breaks off, so without this check a partial list would pass
  // for the full one.
  if (auto failed = rows->Err(); !failed) return FailWrap(failed.error(), "iterate draft tabs");
  return stored;
}

Status DraftTabRepo::Delete(const Context& ctx, std::string_view id) {
  if (auto deleted = db_->Exec(ctx, "DELETE FROM draft_tabs WHERE id = ?", id); !deleted) {
    return FailWrap(deleted.error(), "delete draft tab");
  }
  return Ok();
}

}  // namespace qb::checkout
