/*
 * Keeps void records and their refund returns in two SQL tables and reads them back as whole
 * records. A record is one row per client request id, with its target and wire encoded as text,
 * while its returns are rows written separately and joined again in memory at load. Times are
 * stored as text through rfc3339 and read through parseColumnTime. Deletes that touch both tables
 * run in one transaction, returns first. Every method works through the same database handle and
 * returns early when it is null.
 */
#include "internal/modules/checkout/voids/records/void_repo.h"

#include <array>

#include "internal/modules/checkout/voids/records/void_time.h"
#include "internal/store/value.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;

// 720 hours are 30 days: a load at 2026-06-30T12:00:00Z prunes dismissed records last updated
// before 2026-05-31T12:00:00Z.
constexpr auto kDismissedKeptFor = 720h;

// The 26 columns are bound by position, so their order must match the values array in save. The
// update list leaves out created_at, so a second save keeps the first creation time, which is also
// what the load order rests on.
constexpr std::string_view kSaveVoid = R"(
INSERT INTO order_voids (
  client_request_id, void_id, kind, store_id, order_id, order_number, offline_key, client_ref, tab_id,
  reason_code, reason_note, phase, status, offline, occurred_at, requested_by, requested_email, requested_id,
  target, wire, slip_key, slip_printed, error, attempts, created_at, updated_at
) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(client_request_id) DO UPDATE SET
  void_id = excluded.void_id, kind = excluded.kind, store_id = excluded.store_id, order_id = excluded.order_id,
  order_number = excluded.order_number, offline_key = excluded.offline_key, client_ref = excluded.client_ref,
  tab_id = excluded.tab_id, reason_code = excluded.reason_code, reason_note = excluded.reason_note,
  phase = excluded.phase, status = excluded.status, offline = excluded.offline, occurred_at = excluded.occurred_at,
  requested_by = excluded.requested_by, requested_email = excluded.requested_email,
  requested_id = excluded.requested_id, target = excluded.target, wire = excluded.wire,
  slip_key = excluded.slip_key, slip_printed = excluded.slip_printed, error = excluded.error,
  attempts = excluded.attempts, updated_at = excluded.updated_at)";

// scanRecord reads these columns by position, so a column added or moved here must change there
// too.
constexpr std::string_view kSelectVoids = R"(
SELECT client_request_id, void_id, kind, store_id, order_id, order_number, offline_key, client_ref, tab_id,
  reason_code, reason_note, phase, status, offline, occurred_at, requested_by, requested_email, requested_id,
  target, wire, slip_key, slip_printed, error, attempts, created_at, updated_at
FROM order_voids ORDER BY created_at)";

// The records the prune removes: dismissed before the cutoff, but never a
// void carried out offline that the backend has not placed yet.
constexpr std::string_view kPrunable =
    "phase = 'dismissed' AND updated_at < ? AND NOT (offline = 1 AND void_id = '')";

// Reads one row of kSelectVoids. A failed scan fails the record, but a target or wire that cannot
// be decoded only leaves that field at its default, so one damaged column does not keep the other
// voids from loading.
Result<VoidRecord> scanRecord(const store::Rows& rows) {
  VoidRecord r;
  std::string occurred_at, target, wire, created_at, updated_at;
  if (auto read = rows.Scan(r.ClientRequestID, r.VoidID, r.Kind, r.StoreID, r.OrderID, r.OrderNumber, r.OfflineKey,
                            r.ClientRef, r.TabID, r.ReasonCode, r.ReasonNote, r.Phase, r.Status, r.Offline,
                            occurred_at, r.RequestedBy, r.RequestedEmail, r.RequestedID, target, wire, r.SlipKey,
                            r.SlipPrinted, r.Error, r.Attempts, created_at, updated_at);
      !read) {
    return Fail(read.error());
  }
  // Text that is not a time does not fail the row; it comes out as the default time point.
  r.OccurredAt = parseColumnTime(occurred_at);
  r.CreatedAt = parseColumnTime(created_at);
  r.UpdatedAt = parseColumnTime(updated_at);
  if (auto decoded = DecodeVoidTarget(target)) r.Target = std::move(*decoded);
  // save writes empty text for a record without a wire, so empty means no wire and is not decoded.
  // Text that fails to decode ends the same way, with Wire unset.
  if (!wire.empty()) {
    if (auto decoded = DecodeStoredVoidWire(wire)) r.Wire = std::move(*decoded);
  }
  return r;
}

}  // namespace

// Writes the whole record in a single statement, so a failed save leaves no half-updated row.
Status voidRepo::save(const Context& ctx, const VoidRecord& r) {
  if (!db_) return Ok();
  std::string target = EncodeVoidTarget(r.Target);
  std::string wire = r.Wire ? EncodeStoredVoidWire(*r.Wire) : "";
  // The order must follow the column list of kSaveVoid. Two neighbouring text values swapped here
  // would still compile and be stored in each other's columns.
  const std::array<store::Value, 26> values{
      r.ClientRequestID, r.VoidID,       r.Kind,           r.StoreID,          r.OrderID,      r.OrderNumber,
      r.OfflineKey,      r.ClientRef,    r.TabID,          r.ReasonCode,       r.ReasonNote,   r.Phase,
      r.Status,          r.Offline,      rfc3339(r.OccurredAt), r.RequestedBy, r.RequestedEmail, r.RequestedID,
      target,            wire,           r.SlipKey,        r.SlipPrinted,      r.Error,        r.Attempts,
      rfc3339(r.CreatedAt), rfc3339(r.UpdatedAt)};
  if (auto saved = db_->Exec(ctx, kSaveVoid, values); !saved) return FailWrap(saved.error(), "save void");
  return Ok();
}

// An error returned from the callback undoes the whole transaction, so if the second delete fails
// the returns removed by the first are still there.
Status voidRepo::remove(const Context& ctx, std::string_view client_request_id) {
  if (!db_) return Ok();
  return db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    if (auto gone = tx.Exec(ctx, "DELETE FROM order_void_returns WHERE client_request_id = ?", client_request_id);
        !gone) {
      return FailWrap(gone.error(), "delete void returns");
    }
    if (auto gone = tx.Exec(ctx, "DELETE FROM order_voids WHERE client_request_id = ?", client_request_id); !gone) {
      return FailWrap(gone.error(), "delete void");
    }
    return Ok();
  });
}

// Works in three steps: prune, read the records, attach their returns. A failure in any step fails
// the whole load, so the caller gets either the complete list or an error.
Result<std::vector<VoidRecord>> voidRepo::loadAll(const Context& ctx, std::chrono::system_clock::time_point now) {
  if (!db_) return std::vector<VoidRecord>{};
  // The prune compares this with updated_at as text, so both sides must be written by the same
  // rfc3339 format.
  std::string cutoff = rfc3339(now - kDismissedKeptFor);
  auto pruned = db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    // The returns have to go first: the subquery finds them through the order_voids rows that the
    // next statement deletes. In the other order it would match nothing and leave the returns
    // behind without a record.
    auto returns = tx.Exec(ctx,
                           std::string("DELETE FROM order_void_returns WHERE client_request_id IN "
                                       "(SELECT client_request_id FROM order_voids WHERE ") +
                               std::string(kPrunable) + ")",
                           cutoff);
    if (!returns) return FailWrap(returns.error(), "prune void returns");
    auto voids = tx.Exec(ctx, std::string("DELETE FROM order_voids WHERE ") + std::string(kPrunable), cutoff);
    if (!voids) return FailWrap(voids.error(), "prune voids");
    return Ok();
  });
  if (!pruned) return Fail(pruned.error());

  auto rows = db_->Query(ctx, kSelectVoids, std::span<const store::Value>{});
  if (!rows) return FailWrap(rows.error(), "load voids");
  std::vector<VoidRecord> records;
  while (rows->Next()) {
    auto record = scanRecord(*rows);
    if (!record) return FailWrap(record.error(), "scan void");
    records.push_back(std::move(*record));
  }
  // Next also stops on an error, so without this check a read that broke off halfway would pass
  // for a complete list.
  if (auto failed = rows->Err(); !failed) return FailWrap(failed.error(), "iterate voids");

  auto returns = loadReturns(ctx);
  if (!returns) return Fail(returns.error());
  for (VoidRecord& record : records) {
    // A record without returns keeps its empty map. Moving is fine because client_request_id is
    // the table's key, so each entry is taken at most once.
    if (auto found = returns->find(record.ClientRequestID); found != returns->end()) {
      record.Returns = std::move(found->second);
    }
  }
  return records;
}

// Groups the rows by client request id and then by payment id, the shape that VoidRecord::Returns
// takes over directly.
Result<VoidReturnsByRecord> voidRepo::loadReturns(const Context& ctx) {
  VoidReturnsByRecord returns;
  if (!db_) return returns;
  auto rows = db_->Query(ctx,
                         "SELECT client_request_id, payment_id, method, amount, reference, local_only, synced, "
                         "confirmed_at FROM order_void_returns");
  if (!rows) return FailWrap(rows.error(), "load void returns");
  while (rows->Next()) {
    std::string client_request_id, confirmed_at;
    VoidReturn ret;
    if (auto read = rows->Scan(client_request_id, ret.PaymentID, ret.Method, ret.Amount, ret.Reference, ret.LocalOnly,
                               ret.Synced, confirmed_at);
        !read) {
      return FailWrap(read.error(), "scan void return");
    }
    ret.ConfirmedAt = parseColumnTime(confirmed_at);
    // The key is copied out first because ret itself is moved into the map on the next line.
    std::string payment_id = ret.PaymentID;
    returns[client_request_id][payment_id] = std::move(ret);
  }
  if (auto failed = rows->Err(); !failed) return FailWrap(failed.error(), "load void returns");
  return returns;
}

// The key is the pair of client request id and payment id, so confirming the same payment again
// updates its row instead of adding a second one. A return saved as "10.00" and then as "10" ends
// as one row with "10" and the first confirmation time.
Status voidRepo::upsertReturn(const Context& ctx, std::string_view client_request_id, const VoidReturn& ret) {
  if (!db_) return Ok();
  auto saved = db_->Exec(ctx,
                         "INSERT INTO order_void_returns (client_request_id, payment_id, method, amount, reference, "
                         "local_only, synced, confirmed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                         "ON CONFLICT(client_request_id, payment_id) DO UPDATE SET method = excluded.method, "
                         "amount = excluded.amount, reference = excluded.reference, "
                         "local_only = excluded.local_only, synced = excluded.synced",
                         client_request_id, ret.PaymentID, ret.Method, ret.Amount, ret.Reference, ret.LocalOnly,
                         ret.Synced, rfc3339(ret.ConfirmedAt));
  if (!saved) return FailWrap(saved.error(), "save void return");
  return Ok();
}

// Takes back a single payment's confirmation; the void's other returns stay.
Status voidRepo::deleteReturn(const Context& ctx, std::string_view client_request_id, std::string_view payment_id) {
  if (!db_) return Ok();
  auto gone = db_->Exec(ctx, "DELETE FROM order_void_returns WHERE client_request_id = ? AND payment_id = ?",
                        client_request_id, payment_id);
  if (!gone) return Fail(gone.error());
  return Ok();
}

std::optional<std::string> voidRepo::getSetting(const Context& ctx, std::string_view key) {
  if (!db_) return std::nullopt;
  std::string value;
  // A missing row and a failed read look the same to the caller, so an absent value does not prove
  // that the setting was never written.
  if (!db_->QueryRow(ctx, "SELECT value FROM settings WHERE key = ?", key).Scan(value)) return std::nullopt;
  return value;
}

// The whole row is replaced by key. Its updated_at comes from the database's clock in SQLite's
// datetime format, not from rfc3339 as in the void tables.
Status voidRepo::setSetting(const Context& ctx, std::string_view key, std::string_view value) {
  if (!db_) return Ok();
  auto saved =
      db_->Exec(ctx, "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now'))", key, value);
  if (!saved) return Fail(saved.error());
  return Ok();
}

}  // namespace qb::checkout
