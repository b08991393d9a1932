/*
 * Keeps each sent sale as one database row under its idempotency key. A row starts with the
 * request and the cart as JSON, gains an outcome and an order name once the sale was taken, and is
 * deleted in the end. Reads go the other way: the columns land in a Row, and ReadKept decodes the
 * cart and turns the outcome text back into a PlacementEnd.
 */
#include "internal/modules/checkout/cart/unsettled_placements.h"

#include <string>

#include "internal/modules/checkout/cart/cart_snapshot_json.h"
#include "internal/store/errors.h"

namespace qb::checkout {
namespace {

// Both reads scan these six columns by position, so the order here must match their Scan calls.
constexpr std::string_view kColumns =
    "SELECT idempotency_key, store_id, body, snapshot, outcome, order_name FROM unsettled_placements";
constexpr std::string_view kPlaced = "placed";
constexpr std::string_view kCaptured = "captured";

// The stored columns of one row.
struct Row {
  std::string key, store_id, body, snapshot, outcome, order_name;
};

// Decodes the cart first, because the error text needs the key and the row's strings are moved out
// afterwards. An outcome that is neither of the two words leaves Taken unset, so the sale counts
// as unsettled.
Result<KeptSale> ReadKept(Row row) {
  auto sale = DecodeCartSnapshot(row.snapshot);
  if (!sale) return FailWrap(sale.error(), "unsettled sale " + row.key);
  KeptSale kept{.Sent = {.Key = std::move(row.key), .StoreID = std::move(row.store_id), .Body = std::move(row.body),
                         .Sale = *sale},
                .Taken = std::nullopt,
                .OrderName = std::move(row.order_name)};
  if (row.outcome == kPlaced) kept.Taken = PlacementEnd::kPlaced;
  if (row.outcome == kCaptured) kept.Taken = PlacementEnd::kCaptured;
  return kept;
}

}  // namespace

Status UnsettledPlacements::Keep(const Context& ctx, const SentSale& sent) {
  // The column list leaves out outcome and order_name, so replacing a row also drops what was
  // noted for it: both go back to the table's defaults.
  auto kept = db_.Exec(ctx,
                       "INSERT OR REPLACE INTO unsettled_placements (idempotency_key, store_id, body, snapshot) "
                       "VALUES (?, ?, ?, ?)",
                       sent.Key, sent.StoreID, sent.Body, EncodeCartSnapshot(sent.Sale));
  if (!kept) return Fail(kept.error());
  return Ok();
}

Result<std::optional<KeptSale>> UnsettledPlacements::Find(const Context& ctx, std::string_view key) {
  Row row;
  Status read = db_.QueryRow(ctx, std::string(kColumns) + " WHERE idempotency_key = ?", key)
                    .Scan(row.key, row.store_id, row.body, row.snapshot, row.outcome, row.order_name);
  if (!read) {
    // Only the no-rows error means that nothing is kept.
    if (Is(read.error(), store::ErrNoRows)) return std::optional<KeptSale>();
    return Fail(read.error());
  }
  auto kept = ReadKept(std::move(row));
  if (!kept) return Fail(kept.error());
  return std::optional<KeptSale>(std::move(*kept));
}

Result<std::vector<KeptSale>> UnsettledPlacements::All(const Context& ctx) {
  auto rows = db_.Query(ctx, std::string(kColumns) + " ORDER BY created_at, rowid");
  if (!rows) return Fail(rows.error());
  std::vector<KeptSale> all;
  while (rows->Next()) {
    Row row;
    if (Status scanned = rows->Scan(row.key, row.store_id, row.body, row.snapshot, row.outcome, row.order_name);
        !scanned) {
      return Fail(scanned.error());
    }
    auto kept = ReadKept(std::move(row));
    if (!kept) return Fail(kept.error());
    all.push_back(std::move(*kept));
  }
  if (Status failed = rows->Err(); !failed) return Fail(failed.error());
  return all;
}

Status UnsettledPlacements::NoteTaken(const Context& ctx, std::string_view key, PlacementEnd end,
                                      std::string_view order_name) {
  // An end other than kCaptured is stored as "placed", so kRefused must not be passed. A key with
  // no row changes nothing and still gives Ok.
  auto noted = db_.Exec(ctx, "UPDATE unsettled_placements SET outcome = ?, order_name = ? WHERE idempotency_key = ?",
                        end == PlacementEnd::kCaptured ? kCaptured : kPlaced, order_name, key);
  if (!noted) return Fail(noted.error());
  return Ok();
}

Status UnsettledPlacements::Forget(const Context& ctx, std::string_view key) {
  auto forgotten = db_.Exec(ctx, "DELETE FROM unsettled_placements WHERE idempotency_key = ?", key);
  if (!forgotten) return Fail(forgotten.error());
  return Ok();
}

Status UnsettledPlacements::ForgetTaken(const Context& ctx) {
  auto forgotten = db_.Exec(ctx, "DELETE FROM unsettled_placements WHERE outcome <> ''");
  if (!forgotten) return Fail(forgotten.error());
  return Ok();
}

}  // namespace qb::checkout
