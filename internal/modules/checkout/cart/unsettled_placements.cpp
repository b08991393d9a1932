#include "internal/modules/checkout/cart/unsettled_placements.h"

#include <string>

#include "internal/modules/checkout/cart/cart_snapshot_json.h"
#include "internal/store/errors.h"

namespace qb::checkout {
namespace {

constexpr std::string_view kColumns = "SELECT idempotency_key, store_id, body, snapshot FROM unsettled_placements";

Result<SentSale> ReadSent(std::string key, std::string store_id, std::string body, const std::string& snapshot) {
  auto sale = DecodeCartSnapshot(snapshot);
  if (!sale) return FailWrap(sale.error(), "unsettled sale " + key);
  return SentSale{.Key = std::move(key), .StoreID = std::move(store_id), .Body = std::move(body), .Sale = *sale};
}

}  // namespace

Status UnsettledPlacements::Keep(const Context& ctx, const SentSale& sent) {
  auto kept = db_.Exec(ctx,
                       "INSERT OR REPLACE INTO unsettled_placements (idempotency_key, store_id, body, snapshot) "
                       "VALUES (?, ?, ?, ?)",
                       sent.Key, sent.StoreID, sent.Body, EncodeCartSnapshot(sent.Sale));
  if (!kept) return Fail(kept.error());
  return Ok();
}

Result<std::optional<SentSale>> UnsettledPlacements::Find(const Context& ctx, std::string_view key) {
  std::string found_key, store_id, body, snapshot;
  Status read = db_.QueryRow(ctx, std::string(kColumns) + " WHERE idempotency_key = ?", key)
                    .Scan(found_key, store_id, body, snapshot);
  if (!read) {
    if (Is(read.error(), store::ErrNoRows)) return std::optional<SentSale>();
    return Fail(read.error());
  }
  auto sent = ReadSent(std::move(found_key), std::move(store_id), std::move(body), snapshot);
  if (!sent) return Fail(sent.error());
  return std::optional<SentSale>(std::move(*sent));
}

Result<std::vector<SentSale>> UnsettledPlacements::All(const Context& ctx) {
  auto rows = db_.Query(ctx, std::string(kColumns) + " ORDER BY created_at, rowid");
  if (!rows) return Fail(rows.error());
  std::vector<SentSale> all;
  while (rows->Next()) {
    std::string key, store_id, body, snapshot;
    if (Status scanned = rows->Scan(key, store_id, body, snapshot); !scanned) return Fail(scanned.error());
    auto sent = ReadSent(std::move(key), std::move(store_id), std::move(body), snapshot);
    if (!sent) return Fail(sent.error());
    all.push_back(std::move(*sent));
  }
  if (Status failed = rows->Err(); !failed) return Fail(failed.error());
  return all;
}

Status UnsettledPlacements::Forget(const Context& ctx, std::string_view key) {
  auto forgotten = db_.Exec(ctx, "DELETE FROM unsettled_placements WHERE idempotency_key = ?", key);
  if (!forgotten) return Fail(forgotten.error());
  return Ok();
}

}  // namespace qb::checkout
