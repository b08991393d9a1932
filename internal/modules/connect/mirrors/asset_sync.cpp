/*
 * Copies the backend's asset pages into the `assets` table and answers searches and lookups from
 * that table. Sync gives the base class's Pull one function that fetches a page and one that
 * upserts its rows through the transaction it is handed. Label edits take a separate path: they go
 * into a LabelQueue, which later sends them through the same API client. The SQL texts and the
 * functions beside them agree by column position alone, so they have to change together.
 */
#include "internal/modules/connect/mirrors/asset_sync.h"

#include <array>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/modules/connect/mirrors/mirror_rows.h"

namespace qb::connect {
namespace {

// Entries that keep being refused give up like the product queue's, so that
// they never hold up the edits behind them.
constexpr LabelQueueSpec kAssetQueue{.queue = "asset_label_writeback_queue",
                                     .key_column = "public_id",
                                     .mirror = "",
                                     .mirror_key = "",
                                     .pending = "status = 'pending' AND synced_at IS NULL",
                                     .rfc3339_synced_at = false,
                                     .kind = "asset label",
                                     .key_attr = "public_id",
                                     .error_attr = "err",
                                     .summary = false};

// Fourteen placeholders, filled in order by UpsertArgs; synced_at is the fifteenth column and
// comes from SQLite's clock. A row whose id is already stored is overwritten in place, so a
// repeated page does no harm.
constexpr std::string_view kUpsert =
    "INSERT INTO assets (id, public_id, name, asset_code, label_title, label_description, description, "
    "category_name, serial_number, manufacturer, model_name, status, condition, updated_at, synced_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now')) "
    "ON CONFLICT(id) DO UPDATE SET public_id = excluded.public_id, name = excluded.name, "
    "asset_code = excluded.asset_code, label_title = excluded.label_title, "
    "label_description = excluded.label_description, description = excluded.description, "
    "category_name = excluded.category_name, serial_number = excluded.serial_number, "
    "manufacturer = excluded.manufacturer, model_name = excluded.model_name, status = excluded.status, "
    "condition = excluded.condition, updated_at = excluded.updated_at, synced_at = datetime('now')";

// ReadAsset consumes these thirteen columns in this order. The trailing space lets a WHERE clause
// be appended directly.
constexpr std::string_view kColumns =
    "SELECT id, public_id, name, asset_code, label_title, label_description, description, category_name, "
    "serial_number, manufacturer, model_name, status, condition FROM assets ";

// The order must match the column list of kUpsert. A swap of two text fields would compile and
// store them in each other's columns.
std::array<store::Value, 14> UpsertArgs(const ApiAsset& a) {
  return {a.ID,           a.PublicID,     a.Name,         a.AssetCode, a.LabelTitle, a.LabelDescription, a.Description,
          a.CategoryName, a.SerialNumber, a.Manufacturer, a.ModelName, a.Status,     a.Condition,        a.UpdatedAt};
}

// Each call on the reader takes the next column, so the statements must stay in the order of
// kColumns. Done receives the filled record last and decides whether the caller gets it or an
// error.
Result<LocalAsset> ReadAsset(ColumnReader& c) {
  LocalAsset a;
  a.ID = c.Int();
  a.PublicID = c.Text();
  a.Name = c.Text();
  a.AssetCode = c.Text();
  a.LabelTitle = c.Text();
  a.LabelDescription = c.Text();
  a.Description = c.Text();
  a.CategoryName = c.Text();
  a.SerialNumber = c.Text();
  a.Manufacturer = c.Text();
  a.ModelName = c.Text();
  a.Status = c.Text();
  a.Condition = c.Text();
  return c.Done(std::move(a));
}

// The store has the asset feature off.
bool ListingOff(const Error& error) {
  // AsAPIError gives null for an error that is not a reply from the API, so such failures are not
  // mistaken for a missing feature.
  const APIError* reply = AsAPIError(error);
  return reply != nullptr && reply->StatusCode == 404;
}

}  // namespace

// The base class is built first and takes over the moved arguments. The queue must therefore be
// given the members db_, api_ and logger_; the parameters db and api are empty by then.
AssetSync::AssetSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
                     PullLimits limits)
    : PagedMirror(std::move(db), std::move(api), std::move(logger), limits, "assets", "asset"),
      labels_(
          kAssetQueue, db_,
          [api = api_](const Context& ctx, const store::Value& key, const LabelFields& fields) {
            // The sender holds its own copy of the client pointer and does not capture `this`. A
            // key that cannot be read as text is sent as an empty id.
            return api->UpdateAssetLabelFields(ctx, store::AsText(key).value_or(""), fields);
          },
          logger_) {}

Status AssetSync::Sync(const Context& ctx) {
  // ListingOff tells Pull which listing error means that the feature is absent.
  return Pull(
      ctx, Cursor(ctx), [&](const std::string& since, std::int64_t page) { return api_->GetAssets(ctx, since, page); },
      [&](store::Transaction& tx, const AssetPage& page) {
        return ExecEach(ctx, tx, kUpsert, page.Results, UpsertArgs);
      },
      ListingOff);
}

Result<std::vector<LocalAsset>> AssetSync::SearchAssets(const Context& ctx, std::string_view query, int limit) {
  // "lap" becomes "%lap%". A % or _ typed in the query works as a wildcard, and an empty query
  // gives "%%", which matches any name or code that is not NULL.
  const std::string pattern = "%" + std::string(query) + "%";
  return ReadRows<LocalAsset>(
      db_->Query(ctx, std::string(kColumns) + "WHERE name LIKE ? OR asset_code LIKE ? ORDER BY name LIMIT ?", pattern,
                 pattern, LimitOr(limit, 20)),
      ReadAsset);
}

Result<std::optional<LocalAsset>> AssetSync::GetAsset(const Context& ctx, std::string_view public_id) {
  return ReadFirst<LocalAsset>(db_->Query(ctx, std::string(kColumns) + "WHERE public_id = ?", public_id), ReadAsset);
}

Status AssetSync::EnqueueLabelWriteback(const Context& ctx, std::string_view public_id, std::string_view title,
                                        std::string_view description) {
  // Both fields are given here, so an empty text is queued as an empty text and not as "leave this
  // field alone".
  return labels_.Queue(ctx, public_id, {.Title = std::string(title), .Description = std::string(description)});
}

}  // namespace qb::connect
