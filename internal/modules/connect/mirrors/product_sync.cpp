/*
 * Fills the `products` table from the backend and answers product queries from it. Sync first
 * decides between a pull from the cursor and a full one, then hands PagedMirror the fetch and
 * write steps; each product becomes one upsert. The queries share one column list and one row
 * reader, which have to agree in order. State that outlives a call is kept in the database: the
 * cursor through PagedMirror and the backfill marker in `settings`.
 */
#include "internal/modules/connect/mirrors/product_sync.h"

#include <array>
#include <string>

#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/modules/connect/mirrors/mirror_rows.h"

namespace qb::connect {
namespace {

// The presence of a row under this key is what counts; its value is not read here.
constexpr std::string_view kBackfillMarker = "product_content_backfill_done";

// The conflict target is `public_id`, and `id` is missing from the update list, so a known product
// keeps its first id. A new `public_id` that arrives with an id already in use is not covered by
// the conflict clause and fails the statement, and with it the page's transaction.
constexpr std::string_view kProductUpsert =
    "INSERT INTO products (id, public_id, name, label_title, label_description, price, price_currency, barcode, "
    "category_name, category_id, product_type, headline_image_url, enabled, updated_at, content_classes, min_age, "
    "is_explicit, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now')) "
    "ON CONFLICT(public_id) DO UPDATE SET name = excluded.name, label_title = excluded.label_title, "
    "label_description = excluded.label_description, price = excluded.price, "
    "price_currency = excluded.price_currency, barcode = excluded.barcode, category_name = excluded.category_name, "
    "category_id = excluded.category_id, product_type = excluded.product_type, "
    "headline_image_url = excluded.headline_image_url, enabled = excluded.enabled, updated_at = excluded.updated_at, "
    "content_classes = excluded.content_classes, min_age = excluded.min_age, is_explicit = excluded.is_explicit, "
    "synced_at = datetime('now')";

// ReadProduct takes these columns by position, so a change here needs the same change there.
constexpr std::string_view kProductColumns =
    "SELECT public_id, name, label_title, label_description, price, price_currency, barcode, category_name, "
    "category_id, product_type, headline_image_url, enabled FROM products ";

// The values follow the placeholders of kProductUpsert one for one; `synced_at` has none, as
// SQLite fills it in.
std::array<store::Value, 17> ProductUpsertArgs(const Product& p) {
  // An age of zero or below means no restriction and is stored as NULL, the same as a missing one:
  // 0 and -4 both give NULL, 18 stays 18.
  const store::Value min_age = p.MinAge && *p.MinAge > 0 ? store::Value(*p.MinAge) : store::Value();
  // An empty class list is written as the text [], not NULL. NeedsContentBackfill relies on this,
  // since NULL there marks a row that has not been rewritten.
  return {std::to_string(p.ID),
          p.PublicID,
          p.Name,
          p.LabelTitle,
          p.LabelDescription,
          p.Price,
          p.Currency,
          p.Barcode,
          p.CategoryName,
          p.CategoryID,
          p.ProductType,
          p.HeadlineImageURL,
          p.Enabled,
          p.UpdatedAt,
          jsonx::TextArray(p.ContentClasses),
          min_age,
          p.IsExplicit};
}

Result<LocalProduct> ReadProduct(ColumnReader& c) {
  LocalProduct p;
  p.PublicID = c.Text();
  p.Name = c.Text();
  p.LabelTitle = c.Text();
  p.LabelDescription = c.Text();
  p.Price = c.Text();
  p.Currency = c.Text();
  p.Barcode = c.Text();
  p.CategoryName = c.Text();
  p.CategoryID = c.Text();
  p.ProductType = c.Text();
  p.HeadlineImageURL = c.Text();
  p.Enabled = c.Flag();
  return c.Done(std::move(p));
}

}  // namespace

// The table name also keys the held cursor in `supply_sync_state`, so renaming it would lose a
// cursor held under the old name.
ProductSync::ProductSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
                         PullLimits limits)
    : PagedMirror(std::move(db), std::move(api), std::move(logger), limits, "products", "product") {}

Status ProductSync::Sync(const Context& ctx) {
  // Decided before the pull, because the pull itself fills the NULL columns that the check looks
  // for.
  const bool backfill = NeedsContentBackfill(ctx);
  // Rows from before the age-restriction columns are rewritten by one full
  // pull, which a cursor would skip.
  Status pulled = Pull(
      ctx, backfill ? "" : Cursor(ctx),
      [&](const std::string& from, std::int64_t page) { return api_->GetProducts(ctx, from, page); },
      [&](store::Transaction& tx, const ProductPage& page) {
        // An error from one product makes the write step fail, which rolls back the whole page.
        return ExecEach(ctx, tx, kProductUpsert, page.Results, ProductUpsertArgs);
      });
  // The marker waits for a complete pull. A backfill that breaks off holds the empty cursor, so
  // the next run is again a full one even if the stored pages left no NULL behind.
  if (!pulled) return pulled;
  if (backfill) MarkContentBackfilled(ctx);
  return Ok();
}

bool ProductSync::NeedsContentBackfill(const Context& ctx) {
  std::int64_t marked = 0;
  // A failed read of the marker is treated like a missing one, and the count below decides.
  if (db_->QueryRow(ctx, "SELECT COUNT(*) FROM settings WHERE key = ?", kBackfillMarker).Scan(marked) && marked > 0) {
    return false;
  }
  // An empty table counts 0 and needs no backfill; its cursor is empty anyway, so the first pull
  // is full.
  std::int64_t unwritten = 0;
  if (Status counted =
          db_->QueryRow(ctx, "SELECT COUNT(*) FROM products WHERE content_classes IS NULL").Scan(unwritten);
      !counted) {
    // When in doubt the full pull wins: it fetches more than needed, whereas a pull from the
    // cursor could leave old rows unfilled.
    logger_.Warn("content backfill check failed, doing a full product sync", {{"error", counted.error()}});
    return true;
  }
  return unwritten > 0;
}

void ProductSync::MarkContentBackfilled(const Context& ctx) {
  auto marked = db_->Exec(ctx,
                          "INSERT INTO settings(key, value, updated_at) VALUES(?, '1', datetime('now')) "
                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                          kBackfillMarker);
  // Sync still succeeds here, because the pulled products are already committed.
  if (!marked) logger_.Warn("could not record content backfill; it will run again", {{"error", marked.error()}});
}

// The text is bound as a parameter and cannot alter the SQL, but its wildcards stay active: B_ea
// becomes %B_ea% and finds Bread. SQLite's LIKE ignores case for ASCII letters.
Result<std::vector<LocalProduct>> ProductSync::SearchProducts(const Context& ctx, std::string_view query, int limit) {
  return ReadRows<LocalProduct>(
      db_->Query(ctx, std::string(kProductColumns) + "WHERE enabled = 1 AND name LIKE ? ORDER BY name LIMIT ?",
                 "%" + std::string(query) + "%", LimitOr(limit, 20)),
      ReadProduct);
}

// `public_id` is unique, as the upsert's conflict target requires, so there is at most one row to
// read.
Result<std::optional<LocalProduct>> ProductSync::GetProduct(const Context& ctx, std::string_view public_id) {
  return ReadFirst<LocalProduct>(db_->Query(ctx, std::string(kProductColumns) + "WHERE public_id = ?", public_id),
                                 ReadProduct);
}

// A product with a NULL category matches no `category_id`, since SQL equality with NULL is not
// true.
Result<std::vector<LocalProduct>> ProductSync::GetProductsByCategory(const Context& ctx, std::string_view category_id,
                                                                     int limit) {
  return ReadRows<LocalProduct>(
      db_->Query(ctx, std::string(kProductColumns) + "WHERE enabled = 1 AND category_id = ? ORDER BY name LIMIT ?",
                 category_id, LimitOr(limit, 50)),
      ReadProduct);
}

// The limit applies after sorting, so a larger catalogue yields its first names in order.
Result<std::vector<LocalProduct>> ProductSync::GetAllProducts(const Context& ctx, int limit) {
  return ReadRows<LocalProduct>(
      db_->Query(ctx, std::string(kProductColumns) + "WHERE enabled = 1 ORDER BY name LIMIT ?", LimitOr(limit, 500)),
      ReadProduct);
}

}  // namespace qb::connect
