/*
 * Keeps captured sales in the offline_orders table and moves them between statuses with single SQL
 * statements. Reads share one column list and one row scanner, and the helpers take a Querier, so
 * the same code runs directly on the store or inside the transaction of ReadOverview. A sale
 * enters through Enqueue, is picked up by ListUnsynced, and one of the Mark methods then records
 * how its sending went. The object holds no state beyond the store pointer, so what a caller has
 * read can be out of date by the time it writes.
 */
#include "internal/modules/offline_orders/repo.h"

#include <string>
#include <utility>

#include "internal/ids/ulid.h"
#include "internal/store/rows.h"
#include "internal/timetext/timetext.h"

namespace qb::offline_orders {

const Error ErrAlreadyQueued = Error::Sentinel("offline order already queued");

namespace {

// The columns in table order, as every read returns them.
constexpr std::string_view kColumns =
    "SELECT id, idempotency_key, local_ref, store_id, payload, status, attempts, last_error, stock_flagged, "
    "synced_order_id, synced_order_number, created_at, synced_at FROM offline_orders ";

// An empty error text is stored as no error.
std::optional<std::string> ErrorText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Gives nothing both for NULL and for a text that does not parse; only the second sets `failed`. A
// good or missing time leaves `failed` alone, so several calls can share one status.
std::optional<Time> ReadTime(const std::optional<std::string>& text, qb::Status& failed) {
  if (!text) return std::nullopt;
  auto parsed = timetext::ParseSQLite(*text);
  if (!parsed) {
    failed = Fail(parsed.error());
    return std::nullopt;
  }
  return *parsed;
}

// The table's columns into `order`, then any further ones into `more`.
template <typename... More>
qb::Status ScanOrder(const store::Fields& row, OfflineOrder& order, More&... more) {
  std::string status;
  std::optional<std::string> created_at, synced_at;
  // Scanning goes by position, so this list has to follow the order of kColumns, with the extra
  // outputs last.
  qb::Status read = row.Scan(order.ID, order.IdempotencyKey, order.LocalRef, order.StoreID, order.Payload, status,
                             order.Attempts, order.LastError, order.StockFlagged, order.SyncedOrderID,
                             order.SyncedOrderNumber, created_at, synced_at, more...);
  if (!read) return read;
  // One row of a status this build does not know must not hide the others.
  order.Status = ParseStatus(status).value_or(Status::kUnknown);
  // A missing creation time becomes the epoch, while one that does not parse turns `read` into an
  // error and so fails the row, unlike an unknown status.
  order.CreatedAt = ReadTime(created_at, read).value_or(Time{});
  order.SyncedAt = ReadTime(synced_at, read);
  return read;
}

// The payment methods of the row `o`, one row `m` each (see repo.h). SQLite's
// JSON functions fail on a text that is not JSON, so such a body gives none.
constexpr std::string_view kPaymentMethods =
    "json_each(CASE WHEN json_valid(o.payload) THEN CASE WHEN json_type(o.payload, '$.payment.payment_methods') "
    "= 'array' THEN o.payload END END, '$.payment.payment_methods') AS m";
// The method's amount as written: `->` keeps a number's literal, where `->>`
// would pass it through a double.
constexpr std::string_view kWrittenAmount =
    "COALESCE(CASE WHEN m.type = 'object' THEN CASE json_type(m.value, '$.amount') "
    "WHEN 'text' THEN m.value ->> '$.amount' WHEN 'integer' THEN m.value -> '$.amount' "
    "WHEN 'real' THEN m.value -> '$.amount' END END, '')";

// The `sql` text is appended to kColumns, so it starts at WHERE or ORDER BY, and `args` fill its
// placeholders in order. `failure` labels errors of the query itself; a row that cannot be read
// has its own label.
template <store::Argument... Args>
Result<std::vector<OfflineOrder>> List(store::Querier& db, const Context& ctx, std::string_view sql,
                                       std::string_view failure, Args&&... args) {
  auto rows = db.Query(ctx, std::string(kColumns) + std::string(sql), std::forward<Args>(args)...);
  if (!rows) return FailWrap(rows.error(), failure);
  std::vector<OfflineOrder> orders;
  while (rows->Next()) {
    OfflineOrder order;
    if (auto read = ScanOrder(rows->Current(), order); !read) return FailWrap(read.error(), "scan offline order");
    orders.push_back(std::move(order));
  }
  // The loop ends on an error as well as after the last row; without this check a cut-off list
  // would pass for a complete one.
  if (auto failed = rows->Err(); !failed) return FailWrap(failed.error(), failure);
  return orders;
}

Result<std::int64_t> Count(store::Querier& db, const Context& ctx, std::string_view sql) {
  std::int64_t n = 0;
  if (auto read = db.QueryRow(ctx, sql).Scan(n); !read) return FailWrap(read.error(), "count offline orders");
  return n;
}

// Creation times are whole seconds, so sales captured within the same second are common; the id
// settles their order and keeps the list stable between reads.
Result<std::vector<OfflineOrder>> ListRecentIn(store::Querier& db, const Context& ctx, std::int64_t limit) {
  return List(db, ctx, "ORDER BY created_at DESC, id DESC LIMIT ?", "list recent offline orders",
              limit < 1 ? 50 : limit);
}

// ListRecentIn's rows, each repeated once per tender (once with none).
Result<std::vector<ListedOrder>> ListRecentWithTendersIn(store::Querier& db, const Context& ctx, std::int64_t limit) {
  constexpr std::string_view kFailure = "list recent offline orders";
  // The limit sits in the inner query so that it counts sales, not joined rows: with a limit of 2,
  // sales of three and no methods give four rows. The left join keeps the sale without methods,
  // whose NULL key makes `tendered` false. The outer ORDER BY is needed because a join promises no
  // order, and m.key, the array index, keeps the tenders in body order.
  auto rows = db.Query(ctx,
                       "SELECT o.*, m.key IS NOT NULL, " + std::string(kWrittenAmount) + " FROM (" +
                           std::string(kColumns) + "ORDER BY created_at DESC, id DESC LIMIT ?) AS o LEFT JOIN " +
                           std::string(kPaymentMethods) + " ORDER BY o.created_at DESC, o.id DESC, m.key",
                       limit < 1 ? 50 : limit);
  if (!rows) return FailWrap(rows.error(), kFailure);
  std::vector<ListedOrder> listed;
  while (rows->Next()) {
    OfflineOrder order;
    bool tendered = false;
    std::string amount;
    if (auto read = ScanOrder(rows->Current(), order, tendered, amount); !read) {
      return FailWrap(read.error(), "scan offline order");
    }
    // Only the last entry is compared, which works because the sort puts a sale's rows side by
    // side. Rows A "5.00", A "2.50" and B without a method become A with two tenders and B with
    // none.
    if (listed.empty() || listed.back().order.ID != order.ID) listed.push_back({.order = std::move(order), .tenders = {}});
    // The flag decides, not the text: a method whose amount could not be read still adds an empty
    // entry, so the number of tenders matches the number of methods.
    if (tendered) listed.back().tenders.push_back(std::move(amount));
  }
  if (auto failed = rows->Err(); !failed) return FailWrap(failed.error(), kFailure);
  return listed;
}

// The comma is an inner join, so a sale without readable payment methods adds nothing here, though
// the counts still include it. The result has no set order and does not say which sale a tender
// belongs to.
Result<std::vector<OutstandingTender>> ListOutstandingTendersIn(store::Querier& db, const Context& ctx) {
  constexpr std::string_view kFailure = "list outstanding offline tenders";
  auto rows = db.Query(ctx, "SELECT o.status, " + std::string(kWrittenAmount) + " FROM offline_orders AS o, " +
                                std::string(kPaymentMethods) + " WHERE o.status IN ('queued', 'syncing', 'failed')");
  if (!rows) return FailWrap(rows.error(), kFailure);
  std::vector<OutstandingTender> tenders;
  while (rows->Next()) {
    std::string status;
    OutstandingTender tender;
    if (auto read = rows->Current().Scan(status, tender.amount); !read) {
      return FailWrap(read.error(), "scan offline tender");
    }
    tender.status = ParseStatus(status).value_or(Status::kUnknown);
    tenders.push_back(std::move(tender));
  }
  if (auto failed = rows->Err(); !failed) return FailWrap(failed.error(), kFailure);
  return tenders;
}

Result<std::int64_t> CountPendingIn(store::Querier& db, const Context& ctx) {
  return Count(db, ctx, "SELECT COUNT(*) FROM offline_orders WHERE status IN ('queued', 'syncing')");
}

Result<std::int64_t> CountFailedIn(store::Querier& db, const Context& ctx) {
  return Count(db, ctx, "SELECT COUNT(*) FROM offline_orders WHERE status = 'failed'");
}

}  // namespace

Repo::Repo(std::shared_ptr<store::Store> db) : db_(std::move(db)) {}

qb::Status Repo::Enqueue(const Context& ctx, OfflineOrder& order) {
  std::string id = order.ID.empty() ? ids::NewULID() : order.ID;
  // Only these columns are written; the record's other fields, such as Attempts or CreatedAt, are
  // neither stored nor refreshed from the new row. The status is fixed in the SQL, whatever the
  // record says.
  auto inserted = db_->Exec(ctx,
                            "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, "
                            "created_at) VALUES (?, ?, ?, ?, ?, 'queued', datetime('now'))",
                            id, order.IdempotencyKey, order.LocalRef, order.StoreID, order.Payload);
  if (!inserted) {
    // The duplicate is recognised by SQLite's message text, so Exec has to keep that wording in
    // its error for callers to see ErrAlreadyQueued.
    if (inserted.error().Message().find("UNIQUE constraint failed") != std::string::npos) {
      return Fail(ErrAlreadyQueued);
    }
    return FailWrap(inserted.error(), "enqueue offline order");
  }
  // The record is touched only after the insert went through, so a failed call leaves it as the
  // caller passed it.
  order.ID = std::move(id);
  order.Status = Status::kQueued;
  return Ok();
}

// Syncing rows are included, so a sale whose sending was cut off is offered again even before
// ResetSyncing has run. A row with 11 failed tries is still listed, one with 12 is not.
Result<std::vector<OfflineOrder>> Repo::ListUnsynced(const Context& ctx, std::int64_t limit) {
  return List(*db_, ctx,
              "WHERE status IN ('queued', 'syncing') AND attempts < ? ORDER BY created_at ASC, id ASC LIMIT ?",
              "list unsynced offline orders", kMaxAttempts, limit < 1 ? 100 : limit);
}

Result<std::vector<OfflineOrder>> Repo::ListRecent(const Context& ctx, std::int64_t limit) {
  return ListRecentIn(*db_, ctx, limit);
}

Result<QueueOverview> Repo::ReadOverview(const Context& ctx, std::int64_t limit) {
  QueueOverview overview;
  // The transaction holds the store's one connection, so no write lands
  // between the reads.
  qb::Status read = db_->Tx(ctx, [&](store::Transaction& tx) -> qb::Status {
    // Each read has to go through `tx`; one made through db_ would not belong to the transaction.
    Result<std::vector<ListedOrder>> recent = ListRecentWithTendersIn(tx, ctx, limit);
    if (!recent) return Fail(recent.error());
    Result<std::int64_t> pending = CountPendingIn(tx, ctx);
    if (!pending) return Fail(pending.error());
    Result<std::int64_t> failed = CountFailedIn(tx, ctx);
    if (!failed) return Fail(failed.error());
    Result<std::vector<OutstandingTender>> outstanding = ListOutstandingTendersIn(tx, ctx);
    if (!outstanding) return Fail(outstanding.error());
    // Filled only once all four reads have succeeded, so no half-read overview is returned.
    overview = {.recent = std::move(*recent), .pending = *pending, .failed = *failed,
                .outstanding = std::move(*outstanding)};
    return Ok();
  });
  if (!read) return Fail(read.error());
  return overview;
}

Result<std::optional<OfflineOrder>> Repo::GetByIdempotencyKey(const Context& ctx, std::string_view key) {
  auto found = List(*db_, ctx, "WHERE idempotency_key = ?", "get offline order", key);
  if (!found) return Fail(found.error());
  if (found->empty()) return std::optional<OfflineOrder>();
  return std::optional<OfflineOrder>(std::move(found->front()));
}

// A statement that matches no row is still a success, so marking an id that does not exist returns
// Ok. The statements do not check the row's current status either.
template <store::Argument... Args>
qb::Status Repo::update(const Context& ctx, std::string_view step, std::string_view sql, Args&&... args) {
  if (auto done = db_->Exec(ctx, sql, std::forward<Args>(args)...); !done) return FailWrap(done.error(), step);
  return Ok();
}

qb::Status Repo::MarkSyncing(const Context& ctx, std::string_view id) {
  return update(ctx, "mark offline order syncing", "UPDATE offline_orders SET status = 'syncing' WHERE id = ?", id);
}

// Clears the last error but keeps the attempts, so the row still shows how many tries failed
// before this one.
qb::Status Repo::MarkSynced(const Context& ctx, std::string_view id, std::string_view order_id,
                            std::string_view order_number, bool stock_flagged) {
  return update(ctx, "mark offline order synced",
                "UPDATE offline_orders SET status = 'synced', synced_order_id = ?, synced_order_number = ?, "
                "stock_flagged = ?, synced_at = datetime('now'), last_error = NULL WHERE id = ?",
                order_id, order_number, stock_flagged, id);
}

qb::Status Repo::MarkRetry(const Context& ctx, std::string_view id, std::int64_t attempts_before,
                           std::string_view error_text) {
  // The new status rests on the caller's number while the column adds to its own, so pass the
  // attempts as read from the row. With 10 before, this try makes 11 and the row is queued again;
  // with 11 it makes 12 and the row is failed.
  const std::string_view status = attempts_before + 1 >= kMaxAttempts ? "failed" : "queued";
  return update(ctx, "mark offline order retry",
                "UPDATE offline_orders SET status = ?, attempts = attempts + 1, last_error = ? WHERE id = ?", status,
                ErrorText(error_text), id);
}

// As attempts stay put, a long outage brings a sale no nearer to kMaxAttempts.
qb::Status Repo::MarkUnsent(const Context& ctx, std::string_view id, std::string_view error_text) {
  return update(ctx, "mark offline order unsent", "UPDATE offline_orders SET status = 'queued', last_error = ? WHERE id = ?",
                ErrorText(error_text), id);
}

// The row leaves ListUnsynced at once, however few attempts it has had.
qb::Status Repo::MarkFailed(const Context& ctx, std::string_view id, std::string_view error_text) {
  return update(ctx, "mark offline order failed",
                "UPDATE offline_orders SET status = 'failed', attempts = attempts + 1, last_error = ? WHERE id = ?",
                ErrorText(error_text), id);
}

// Takes every syncing row, including one whose sending is still under way, so call it before
// sending starts.
qb::Status Repo::ResetSyncing(const Context& ctx) {
  return update(ctx, "reset stuck syncing offline orders",
                "UPDATE offline_orders SET status = 'queued' WHERE status = 'syncing'");
}

// The attempts must go back to zero along with the status: a row that MarkRetry failed has 12 of
// them, and ListUnsynced would go on skipping it.
Result<std::int64_t> Repo::RequeueFailed(const Context& ctx) {
  auto done = db_->Exec(ctx,
                        "UPDATE offline_orders SET status = 'queued', attempts = 0, last_error = NULL "
                        "WHERE status = 'failed'");
  if (!done) return FailWrap(done.error(), "requeue failed offline orders");
  return done->rows_affected;
}

Result<std::int64_t> Repo::CountPending(const Context& ctx) { return CountPendingIn(*db_, ctx); }

Result<std::int64_t> Repo::CountFailed(const Context& ctx) { return CountFailedIn(*db_, ctx); }

}  // namespace qb::offline_orders
