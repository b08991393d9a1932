/*
 * Mirrors collections and their members in two tables. For each page, Sync lets Pull supply a
 * transaction in which a collection's own row is upserted, its old members are deleted and the new
 * list is inserted. GetCollection goes the other way with two queries: it reads the collection,
 * then attaches its members sorted by position. Rows and records are matched by column order, so
 * each statement must change along with the function that binds or reads it.
 */
#include "internal/modules/connect/mirrors/collection_sync.h"

#include <array>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/modules/connect/mirrors/mirror_rows.h"

namespace qb::connect {
namespace {

// Updates an existing row in place when the id is known. Members are not touched by this
// statement.
constexpr std::string_view kCollectionUpsert =
    "INSERT INTO collections (id, name, sort_policy, updated_at, synced_at) VALUES (?, ?, ?, ?, datetime('now')) "
    "ON CONFLICT(id) DO UPDATE SET name = excluded.name, sort_policy = excluded.sort_policy, "
    "updated_at = excluded.updated_at, synced_at = datetime('now')";

// A plain insert without a conflict clause: it relies on WriteCollection having deleted the
// collection's earlier members first.
constexpr std::string_view kInsertMember =
    "INSERT INTO collection_members (collection_id, position, product_public_id, name, price, currency, pinned, "
    "barcode, headline_image_url) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

Status WriteCollection(const Context& ctx, store::Transaction& tx, const Collection& c) {
  if (auto upserted = tx.Exec(ctx, kCollectionUpsert, c.ID, c.Name, c.SortPolicy, c.UpdatedAt); !upserted) {
    return Fail(upserted.error());
  }
  // The delete has to come between the upsert and the inserts. With A, B, C stored and A, C sent,
  // leaving it out would keep B and add A and C a second time or collide with them. An empty new
  // list simply leaves the collection without members.
  if (auto cleared = tx.Exec(ctx, "DELETE FROM collection_members WHERE collection_id = ?", c.ID); !cleared) {
    return Fail(cleared.error());
  }
  // The lambda takes the collection's id from the enclosing record, as the first of nine values in
  // the order of kInsertMember.
  return ExecEach(ctx, tx, kInsertMember, c.Members, [&](const CollectionMember& m) {
    return std::array<store::Value, 9>{c.ID,     m.Position, m.ProductPublicID, m.Name, m.Price, m.Currency,
                                       m.Pinned, m.Barcode,  m.HeadlineImageURL};
  });
}

Status WritePage(const Context& ctx, store::Transaction& tx, const CollectionPage& page) {
  for (const Collection& collection : page.Results) {
    // The first failure ends the page and is returned, so the caller that owns the transaction
    // learns that the page is incomplete.
    if (Status written = WriteCollection(ctx, tx, collection); !written) return written;
  }
  return Ok();
}

// Follows the SELECT in GetCollection, where the product id comes before the position, and not the
// column order of kInsertMember.
Result<LocalCollectionMember> ReadMember(ColumnReader& c) {
  LocalCollectionMember m;
  m.ProductPublicID = c.Text();
  m.Position = c.Int();
  m.Pinned = c.Flag();
  m.Name = c.Text();
  m.Price = c.Text();
  m.Currency = c.Text();
  m.Barcode = c.Text();
  m.HeadlineImageURL = c.Text();
  return c.Done(std::move(m));
}

// Leaves Members empty; GetCollection fills them from a second query.
Result<LocalCollection> ReadCollection(ColumnReader& c) {
  LocalCollection collection;
  collection.ID = c.Text();
  collection.Name = c.Text();
  collection.SortPolicy = c.Text();
  return c.Done(std::move(collection));
}

}  // namespace

CollectionSync::CollectionSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
                               PullLimits limits)
    : PagedMirror(std::move(db), std::move(api), std::move(logger), limits, "collections", "collection") {}

Status CollectionSync::Sync(const Context& ctx) {
  return Pull(
      ctx, Cursor(ctx),
      [&](const std::string& since, std::int64_t page) { return api_->GetCollections(ctx, since, page); },
      [&](store::Transaction& tx, const CollectionPage& page) { return WritePage(ctx, tx, page); });
}

Result<std::optional<LocalCollection>> CollectionSync::GetCollection(const Context& ctx, std::string_view id) {
  auto collection = ReadFirst<LocalCollection>(
      db_->Query(ctx, "SELECT id, name, sort_policy FROM collections WHERE id = ?", id), ReadCollection);
  // Two cases leave early: the read failed, or it succeeded and found no row. The result is passed
  // on unchanged, so the caller can still tell them apart.
  if (!collection || !*collection) return collection;
  auto members = ReadRows<LocalCollectionMember>(
      db_->Query(ctx,
                 "SELECT product_public_id, position, pinned, name, price, currency, barcode, headline_image_url "
                 "FROM collection_members WHERE collection_id = ? ORDER BY position",
                 id),
      ReadMember);
  // A failed member read fails the whole call, so that a collection is not returned looking as if
  // it had no members.
  if (!members) return Fail(members.error());
  (*collection)->Members = std::move(*members);
  return collection;
}

}  // namespace qb::connect
