/*
 * Copies the backend's batch pages into the `batches` table and reads them back for the till. Sync
 * hands Pull a fetch function and a write function, and the latter upserts the page's rows through
 * the transaction it receives. The lookups by product and by material share one column list, one
 * filter and one ordering, while the lookup by id takes a batch of any status. Statements and
 * their argument or reader functions are tied by column position, so they must be edited together.
 */
#include "internal/modules/connect/mirrors/batch_sync.h"

#include <array>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/modules/connect/mirrors/mirror_rows.h"

namespace qb::connect {
namespace {

// BatchUpsertArgs fills the fourteen placeholders in order, and synced_at is set by SQLite.
// Because a conflict on id updates the row, a batch that is sent again replaces its earlier state,
// including a changed status or quantity.
constexpr std::string_view kBatchUpsert =
    "INSERT INTO batches (id, batch_number, batch_type, material_id, material_name, product_id, product_name, "
    "product_public_id, current_quantity, unit, status, expiry_date, manufacture_date, updated_at, synced_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now')) "
    "ON CONFLICT(id) DO UPDATE SET batch_number = excluded.batch_number, batch_type = excluded.batch_type, "
    "material_id = excluded.material_id, material_name = excluded.material_name, "
    "product_id = excluded.product_id, product_name = excluded.product_name, "
    "product_public_id = excluded.product_public_id, current_quantity = excluded.current_quantity, "
    "unit = excluded.unit, status = excluded.status, expiry_date = excluded.expiry_date, "
    "manufacture_date = excluded.manufacture_date, updated_at = excluded.updated_at, synced_at = datetime('now')";

// The order is the one ReadBatch reads in; the trailing space leaves room for the WHERE clause.
constexpr std::string_view kBatchColumns =
    "SELECT id, batch_number, batch_type, material_id, material_name, product_id, product_name, product_public_id, "
    "current_quantity, unit, status, expiry_date, manufacture_date FROM batches ";

// First expiry first out; the undated come last.
constexpr std::string_view kAvailableInOrder =
    " AND status = 'available' ORDER BY expiry_date IS NULL, expiry_date, synced_at";

// Must follow the column list of kBatchUpsert, since values are bound by position.
std::array<store::Value, 14> BatchUpsertArgs(const ApiBatch& b) {
  return {b.ID,        b.BatchNumber, b.BatchType,       b.MaterialID,      b.MaterialName,
          b.ProductID, b.ProductName, b.ProductPublicID, b.CurrentQuantity, b.Unit,
          b.Status,    b.ExpiryDate,  b.ManufactureDate, b.UpdatedAt};
}

// Takes the columns of kBatchColumns from left to right; a column added there needs a read at the
// same place here.
Result<LocalBatch> ReadBatch(ColumnReader& c) {
  LocalBatch b;
  b.ID = c.Text();
  b.BatchNumber = c.Text();
  b.BatchType = c.Text();
  // MaterialID and ProductID stay empty optionals on NULL, so that a batch without a material is
  // not confused with one whose material id is 0.
  b.MaterialID = c.OptionalInt();
  b.MaterialName = c.Text();
  b.ProductID = c.OptionalInt();
  b.ProductName = c.Text();
  b.ProductPublicID = c.Text();
  // The quantity is kept as text, which avoids rounding it through a floating-point number.
  b.CurrentQuantity = c.Text();
  b.Unit = c.Text();
  b.Status = c.Text();
  b.ExpiryDate = c.Text();
  b.ManufactureDate = c.Text();
  return c.Done(std::move(b));
}

}  // namespace

BatchSync::BatchSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
                     PullLimits limits)
    : PagedMirror(std::move(db), std::move(api), std::move(logger), limits, "batches", "batch") {}

// No error filter is passed to Pull here, unlike the asset mirror, which names a reply it
// tolerates.
Status BatchSync::Sync(const Context& ctx) {
  return Pull(
      ctx, Cursor(ctx), [&](const std::string& since, std::int64_t page) { return api_->GetBatches(ctx, since, page); },
      [&](store::Transaction& tx, const BatchPage& page) {
        return ExecEach(ctx, tx, kBatchUpsert, page.Results, BatchUpsertArgs);
      });
}

Result<std::vector<LocalBatch>> BatchSync::GetBatchesForProduct(const Context& ctx,
                                                                std::string_view product_public_id) {
  // The shared tail starts with " AND", so it needs a WHERE condition before it. It sorts first on
  // `expiry_date IS NULL`, which is 0 for dated rows and 1 for undated ones: expiries NULL,
  // 2030-03-01 and 2030-01-31 come out as 2030-01-31, 2030-03-01, NULL.
  return ReadRows<LocalBatch>(
      db_->Query(ctx, std::string(kBatchColumns) + "WHERE product_public_id = ?" + std::string(kAvailableInOrder),
                 product_public_id),
      ReadBatch);
}

Result<std::vector<LocalBatch>> BatchSync::GetBatchesForMaterial(const Context& ctx, std::int64_t material_id) {
  // Matches on the numeric material id, so rows with a NULL material_id are never returned.
  return ReadRows<LocalBatch>(
      db_->Query(ctx, std::string(kBatchColumns) + "WHERE material_id = ?" + std::string(kAvailableInOrder), material_id),
      ReadBatch);
}

Result<std::optional<LocalBatch>> BatchSync::GetBatch(const Context& ctx, std::string_view id) {
  // There is no status condition, so a batch that the lists above leave out can still be found by
  // its id.
  return ReadFirst<LocalBatch>(db_->Query(ctx, std::string(kBatchColumns) + "WHERE id = ? LIMIT 1", id), ReadBatch);
}

}  // namespace qb::connect
