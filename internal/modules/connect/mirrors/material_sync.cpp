/*
 * Pulls the backend's materials into the local `materials` table and answers the label screen's
 * searches from it. Sync reads the stored cursor, collects all pages in memory while checking that
 * they belong to one snapshot, and only then writes the records and the new cursor in one
 * transaction. A run that stops early therefore leaves the old rows and cursor in place, and the
 * next run starts again from that cursor. Searches and lookups read only the local table.
 */
#include "internal/modules/connect/mirrors/material_sync.h"

#include <array>

#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/modules/connect/mirrors/mirror_rows.h"
#include "internal/modules/connect/mirrors/pull_cursor.h"
#include "internal/store/errors.h"

namespace qb::connect {

const Error ErrMaterialCursorChanged = Error::Sentinel("material snapshot cursor changed during sync");
const Error ErrMaterialEmptyPage = Error::Sentinel("material sync returned an empty unfinished page");
const Error ErrMaterialCursorStalled = Error::Sentinel("material sync cursor did not advance");

namespace {

// The 18 placeholders are filled by position from MaterialUpsertArgs, so a new column needs a
// change in both, and in the update list too, or existing rows would keep their old value.
// synced_at has no placeholder; the database sets it on insert and on update.
constexpr std::string_view kMaterialUpsert =
    "INSERT INTO materials (id, name, label_title, label_description, price, price_currency, barcode, category_name, "
    "unit, headline_image_url, enabled, updated_at, canonical_id, canonical_name, canonical_aliases, "
    "canonical_version, canonical_preferred, requires_store_association, synced_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now')) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, label_title = excluded.label_title, "
    "label_description = excluded.label_description, price = excluded.price, "
    "price_currency = excluded.price_currency, barcode = excluded.barcode, category_name = excluded.category_name, "
    "unit = excluded.unit, headline_image_url = excluded.headline_image_url, enabled = excluded.enabled, "
    "updated_at = excluded.updated_at, canonical_id = excluded.canonical_id, "
    "canonical_name = excluded.canonical_name, canonical_aliases = excluded.canonical_aliases, "
    "canonical_version = excluded.canonical_version, canonical_preferred = excluded.canonical_preferred, "
    "requires_store_association = excluded.requires_store_association, synced_at = datetime('now')";

// The name a material is shown and sorted under.
constexpr std::string_view kShownName = "COALESCE(NULLIF(canonical_name, ''), name)";

// ReadMaterial reads these 11 columns by position, so the two must change together. The trailing
// space lets callers append a WHERE clause directly.
std::string Columns() {
  return "SELECT id, " + std::string(kShownName) +
         ", label_title, label_description, price, price_currency, barcode, category_name, unit, "
         "headline_image_url, enabled FROM materials ";
}

// The reads need no checks of their own: after a first failure the reader returns fallbacks, and
// Done turns the kept error into the result.
Result<LocalMaterial> ReadMaterial(ColumnReader& c) {
  LocalMaterial m;
  m.ID = c.Int();
  m.Name = c.Text();
  m.LabelTitle = c.Text();
  m.LabelDescription = c.Text();
  m.Price = c.Text();
  m.Currency = c.Text();
  m.Barcode = c.Text();
  m.CategoryName = c.Text();
  m.Unit = c.Text();
  m.HeadlineImageURL = c.Text();
  m.Enabled = c.Flag();
  return c.Done(std::move(m));
}

// The stored cursor: the snapshot's own, else the newest record (as text)
// that is newer than where the run started.
std::string NextCursor(const std::string& since, const std::string& snapshot, const std::vector<Material>& records) {
  if (!snapshot.empty()) return snapshot;
  // Starting from `since` means the cursor never moves back: with no records, or only older ones,
  // it stays as it was. From an empty start, records u3, u2 and u1 give u3, whatever their order.
  std::string newest = since;
  for (const Material& m : records) {
    if (m.UpdatedAt > newest) newest = m.UpdatedAt;
  }
  return newest;
}

// The values stand in the order of the placeholders in kMaterialUpsert. The array's size of 18
// must follow a change there, because surplus elements would be filled with default values without
// a compile error.
std::array<store::Value, 18> MaterialUpsertArgs(const Material& m) {
  // An absent alias list is stored as an empty one, which no search matches.
  return {m.ID,
          m.Name,
          m.LabelTitle,
          m.LabelDescription,
          m.Price,
          m.Currency,
          m.Barcode,
          m.CategoryName,
          m.Unit,
          m.HeadlineImageURL,
          m.Enabled,
          m.UpdatedAt,
          m.CanonicalIdentityID,
          m.CanonicalDisplayName,
          jsonx::TextArray(m.CanonicalAliases.value_or(std::vector<std::string>{})),
          m.CanonicalVersion,
          m.CanonicalPreferred,
          m.RequiresStoreAssociation};
}

Status StoreSnapshot(const Context& ctx, store::Transaction& tx, const std::vector<Material>& records,
                     const std::string& cursor) {
  // Rows and cursor share the caller's transaction. Were the cursor kept without its rows, the
  // next pull would start after records that were never stored.
  if (Status written = ExecEach(ctx, tx, kMaterialUpsert, records, MaterialUpsertArgs); !written) return written;
  auto kept = tx.Exec(ctx,
                      "INSERT INTO supply_sync_state(name, cursor) VALUES ('materials', ?) "
                      "ON CONFLICT(name) DO UPDATE SET cursor = excluded.cursor",
                      cursor);
  if (!kept) return Fail(kept.error());
  return Ok();
}

}  // namespace

MaterialSync::MaterialSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
                           PullLimits limits)
    : db_(std::move(db)), api_(std::move(api)), logger_(std::move(logger)), limits_(limits) {}

Status MaterialSync::Sync(const Context& ctx) {
  std::string since;
  // Without a readable cursor the run pulls everything, as on the first sync.
  if (Status read = db_->QueryRow(ctx, "SELECT cursor FROM supply_sync_state WHERE name = 'materials'").Scan(since);
      !read && !Is(read.error(), store::ErrNoRows)) {
    // A missing row is normal before the first sync and isn't logged. Other errors are, but the
    // run goes on with `since` empty.
    logger_.Warn("could not read the material sync cursor", {{"error", read.error()}});
  }
  PullRun run(logger_, "material", limits_);
  std::vector<Material> records;
  // Empty for the first request; afterwards it holds the first page's cursor, which is sent with
  // each later request so that all pages come from the same snapshot.
  std::string snapshot;
  std::int64_t after_id = 0;
  for (std::int64_t page = 1;; ++page) {
    auto reply = api_->GetMaterialSnapshot(ctx, since, after_id, snapshot, page);
    if (!reply) return Fail(run.Failed("fetch page", page, reply.error()));
    // The first page sets the cursor, so the comparison below can only fail from page 2 on.
    if (page == 1) snapshot = reply->SyncCursor;
    if (reply->SyncCursor != snapshot) return Fail(run.Failed("check page", page, ErrMaterialCursorChanged));
    // An empty page is fine as the last one; with more announced, it would leave the run asking on
    // without progress.
    if (reply->HasNext && reply->Results.empty()) return Fail(run.Failed("check page", page, ErrMaterialEmptyPage));
    // With a cursor, the after id must grow from page to page: having asked after 5, a reply that
    // names 5 again would fetch the same records. Without a cursor the check is skipped, and the
    // ID may stay at 0.
    if (reply->HasNext && !snapshot.empty() && after_id >= reply->NextAfterID) {
      return Fail(run.Failed("check page", page, ErrMaterialCursorStalled));
    }
    const std::size_t rows = reply->Results.size();
    records.insert(records.end(), std::make_move_iterator(reply->Results.begin()),
                   std::make_move_iterator(reply->Results.end()));
    // The run decides whether another page follows; its error, like the checks above, ends the
    // sync before the first write.
    auto more = run.Next(page, rows, reply->HasNext);
    if (!more) return Fail(run.Failed("follow pages", page, more.error()));
    if (!*more) break;
    after_id = reply->NextAfterID;
  }
  // Worked out after the last page, because the newest record can be on any page.
  const std::string cursor = NextCursor(since, snapshot, records);
  // The transaction opens only once all pages are in, so it never stays open during a network
  // request.
  if (Status stored = db_->Tx(ctx, [&](store::Transaction& tx) { return StoreSnapshot(ctx, tx, records, cursor); });
      !stored) {
    return Fail(run.Failed("write snapshot", run.Pages(), stored.error()));
  }
  run.Succeeded();
  return Ok();
}

Result<std::vector<LocalMaterial>> MaterialSync::SearchMaterials(const Context& ctx, std::string_view query,
                                                                 int limit) {
  // An empty query becomes %%, which matches each material that has a name. SQLite's LIKE ignores
  // case for ASCII letters only.
  const std::string pattern = "%" + std::string(query) + "%";
  // One pattern is bound three times, for name, canonical name and aliases. A NULL canonical name
  // makes its own comparison NULL, which can't hide a match in the others. Sorting uses the shown
  // name, so a row found by its plain name may stand under another letter.
  return ReadRows<LocalMaterial>(
      db_->Query(ctx,
                 Columns() +
                     "WHERE enabled = 1 AND requires_store_association = 0 "
                     "AND (canonical_id IS NULL OR canonical_preferred = 1) "
                     "AND (name LIKE ? OR canonical_name LIKE ? OR canonical_aliases LIKE ?) "
                     "ORDER BY " +
                     std::string(kShownName) + ", id LIMIT ?",
                 pattern, pattern, pattern, LimitOr(limit, 20)),
      ReadMaterial);
}

Result<std::optional<LocalMaterial>> MaterialSync::GetMaterial(const Context& ctx, std::int64_t id) {
  // The upsert's conflict clause needs id to be unique, so this finds at most one row.
  return ReadFirst<LocalMaterial>(db_->Query(ctx, Columns() + "WHERE id = ?", id), ReadMaterial);
}

std::optional<timetext::Time> MaterialSync::LastSyncAt(const Context& ctx) {
  return LastSyncedAt(ctx, *db_, "materials");
}

}  // namespace qb::connect
