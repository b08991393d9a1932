/*
 * Stores receipt jobs and their progress, along with the keys that have printed and the first
 * version of each sale's receipt. Save inserts a job as queued, the list methods find work for the
 * spooler and the upload, and the update methods move a job on. Reads of whole jobs share one
 * column list and one row decoder, which have to change together. A rendered image is kept only
 * while its job may still print. Local receipts that have printed also wait for upload, with an
 * attempt count that decides when the upload is given up.
 */
#include "internal/modules/print/jobs/receipt_job_repo.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

#include "internal/ids/ulid.h"
#include "internal/modules/print/jobs/job_time.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/modules/print/jobs/spooler_table.h"
#include "internal/store/errors.h"
#include "internal/timetext/timetext.h"
#include "internal/utf8/quote.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

// ScanJob reads these by position, so a column added, removed or moved here needs the same change
// in its Scan call.
constexpr std::string_view kColumns =
    "id, idempotency_key, printer_id, station_id, status, payload, rendered_image, attempts, max_retries, "
    "next_retry_at, last_error, synced_at, sync_attempts, source, created_at, updated_at";

// Gives the shared table code the table and retrying status to work with; the last three methods
// of the repository go through it.
constexpr detail::SpoolerTable kTable{.Name = "receipt_jobs", .Retrying = kReceiptRetrying};
// The batch size of ListRetryReady, and of ListUnsynced when its caller gives no positive limit.
constexpr int kListLimit = 100;
// The border between ListUnsynced, which takes fewer attempts, and kGivenUpUploads, which takes
// this many or more. A receipt with 9 failed uploads is still offered and one with 10 is given up,
// so both must bind the same value.
constexpr int kMaxSyncAttempts = 10;
// The printed local receipts whose upload was given up; binds kMaxSyncAttempts.
constexpr std::string_view kGivenUpUploads =
    "WHERE synced_at IS NULL AND source = 'local' AND status = 'printed' AND sync_attempts >= ?";

// The statuses whose rendered image is dropped, as SQL.
constexpr std::string_view kFinalStatusesSQL =
    "('printed', 'failed', 'skipped', 'synced', 'cancelled', 'unconfirmed')";

// Serves both a single-row query and a cursor over many rows. Scan errors go back unwrapped so
// that callers can still recognise ErrNoRows.
template <typename Row>
[[nodiscard]] Result<ReceiptJob> ScanJob(const Row& row) {
  ReceiptJob job;
  // Columns that may be NULL are read into optionals first. Missing text becomes empty, a missing
  // image becomes no bytes, and a missing creation or update time becomes the epoch.
  std::optional<std::string> station, source, next_retry, synced, created, updated;
  std::optional<store::Blob> image;
  std::string payload;
  if (auto read = row.Scan(job.ID, job.IdempotencyKey, job.PrinterID, station, job.Status, payload, image,
                           job.Attempts, job.MaxRetries, next_retry, job.LastError, synced, job.SyncAttempts, source,
                           created, updated);
      !read) {
    return Fail(read.error());
  }
  job.StationID = station.value_or("");
  job.Source = source.value_or("");
  job.RenderedImage = image.value_or(store::Blob{});
  // A document that does not decode still leaves a job that can be seen and failed.
  if (auto document = ParseReceiptPayload(payload)) job.Payload = std::move(*document);
  // Unlike the payload, a time that cannot be read fails the whole row, and with it any list that
  // contains the row.
  auto next = ReadJobTime("next_retry_at", next_retry);
  if (!next) return Fail(next.error());
  job.NextRetryAt = *next;
  auto synced_at = ReadJobTime("synced_at", synced);
  if (!synced_at) return Fail(synced_at.error());
  job.SyncedAt = *synced_at;
  auto created_at = ReadJobTime("created_at", created);
  if (!created_at) return Fail(created_at.error());
  job.CreatedAt = created_at->value_or(ReceiptJob::Time{});
  auto updated_at = ReadJobTime("updated_at", updated);
  if (!updated_at) return Fail(updated_at.error());
  job.UpdatedAt = updated_at->value_or(ReceiptJob::Time{});
  return job;
}

// One job, or `not_found` when no row matches.
template <store::Argument... Args>
[[nodiscard]] Result<ReceiptJob> GetOne(store::Store& db, const Context& ctx, std::string_view where, const Error& not_found,
                          std::string_view failure, Args&&... args) {
  // `where` becomes part of the SQL text, so callers pass fixed clauses and bind their values
  // through `args`.
  auto job = ScanJob(
      db.QueryRow(ctx, fmt::format("SELECT {} FROM receipt_jobs {}", kColumns, where), std::forward<Args>(args)...));
  if (!job) {
    // Only a missing row gives the caller's not-found error. Other errors are wrapped with
    // `failure`, so a database fault is not taken for an absent job.
    if (Is(job.error(), store::ErrNoRows)) return Fail(not_found);
    return FailWrap(job.error(), failure);
  }
  return job;
}

// Drops the number of affected rows: an update that matched no job still returns Ok. Methods whose
// callers need to know look at rows_affected themselves.
[[nodiscard]] Status Changed(const Result<store::ExecResult>& done, std::string_view failure) {
  if (!done) return FailWrap(done.error(), failure);
  return Ok();
}

}  // namespace

// Has to name the same statuses as kFinalStatusesSQL. UpdateStatus asks this function whether to
// drop the image, while ClearFinishedImages uses the SQL list.
bool IsFinalReceiptStatus(std::string_view status) {
  return status == kReceiptPrinted || status == kReceiptFailed || status == kReceiptSkipped ||
         status == kReceiptSynced || status == kReceiptCancelled || status == kReceiptUnconfirmed;
}

// The row starts as queued whatever job.Status says. Of the caller's job only an empty ID is
// filled in; its status and times are not updated to match the row.
Status ReceiptJobRepo::Save(const Context& ctx, ReceiptJob& job) {
  if (job.ID.empty()) job.ID = ids::NewULID();
  const std::string stamp = now();
  // A job without a source is stored as "cloud", which keeps it out of the upload queries, as they
  // take only "local".
  auto inserted = db_.Exec(ctx,
                           "INSERT INTO receipt_jobs (id, idempotency_key, printer_id, station_id, status, payload, "
                           "max_retries, source, created_at, updated_at) VALUES (?, ?, ?, ?, 'queued', ?, ?, ?, ?, ?)",
                           job.ID, job.IdempotencyKey, job.PrinterID, job.StationID, ToJSON(job.Payload),
                           job.MaxRetries, job.Source.empty() ? std::string("cloud") : job.Source, stamp, stamp);
  // SQLite names the table and column of a unique conflict in its message, and that text is what
  // tells the cases apart. Renaming either one means changing the string here too.
  if (!inserted) {
    // Only the key's own conflict means the request was seen before; a clash
    // on the job's ID (or in the ledger's mirror row) is a failure to print,
    // not a duplicate.
    if (inserted.error().Message().find("UNIQUE constraint failed: receipt_jobs.idempotency_key") !=
        std::string::npos) {
      return Fail(ErrDuplicateIdempotencyKey);
    }
    return FailWrap(inserted.error(), "save receipt job");
  }
  return Ok();
}

// The text form of the current time for the columns. ListRetryReady compares such text in SQL, so
// the stored due times and the bound time need the same sortable layout.
std::string ReceiptJobRepo::now() const { return timetext::FormatSQLite(clock_.Now()); }

Result<ReceiptJob> ReceiptJobRepo::Get(const Context& ctx, std::string_view id) {
  return GetOne(db_, ctx, "WHERE id = ?", Error(fmt::format("receipt job {} not found", utf8::Quote(id))),
                "get receipt job", id);
}

Result<ReceiptJob> ReceiptJobRepo::GetByIdempotencyKey(const Context& ctx, std::string_view key) {
  return GetOne(db_, ctx, "WHERE idempotency_key = ?",
                Error(fmt::format("receipt job with key {} not found", utf8::Quote(key))), "get receipt job by key", key);
}

// The cloud ID is stored only inside the payload's JSON, and several jobs may carry it. The newest
// wins, with rowid deciding between equal creation times. Payloads without that field give NULL
// and never match.
Result<ReceiptJob> ReceiptJobRepo::GetByCloudJobID(const Context& ctx, std::string_view cloud_job_id) {
  return GetOne(db_, ctx,
                "WHERE json_extract(payload, '$._print.cloud_job_id') = ? ORDER BY created_at DESC, rowid DESC LIMIT 1",
                Error(fmt::format("receipt job for cloud job {} not found", utf8::Quote(cloud_job_id))),
                "get receipt job by cloud id", cloud_job_id);
}

// Leaves held, cancelled and unconfirmed jobs as they are, and still returns Ok. If a job has
// become held and a worker then reports it as printing, it stays held. An empty `error_text`
// clears the last error.
Status ReceiptJobRepo::UpdateStatus(const Context& ctx, std::string_view id, std::string_view status,
                                    std::string_view error_text) {
  // The image of a final job is never printed again; reprints render afresh
  // from the payload, so the table does not grow with every image.
  return Changed(
      db_.Exec(ctx,
               "UPDATE receipt_jobs SET status = ?, last_error = ?, updated_at = ?, "
               "rendered_image = CASE WHEN ? THEN NULL ELSE rendered_image END "
               "WHERE id = ? AND status NOT IN ('held', 'cancelled', 'unconfirmed')",
               status, error_text.empty() ? store::Value() : store::Value(error_text), now(),
               IsFinalReceiptStatus(status), id),
      "update receipt job status");
}

// Moves the job only if it is still in status `from`, checked and written in one statement. When
// two callers requeue the same failed job, the first gets true and the second false. Attempts and
// the retry time stay as they were.
Result<bool> ReceiptJobRepo::Requeue(const Context& ctx, std::string_view id, std::string_view from) {
  auto done = db_.Exec(ctx, "UPDATE receipt_jobs SET status = ?, last_error = NULL, updated_at = ? WHERE id = ? AND status = ?",
                       kReceiptQueued, now(), id, from);
  if (!done) return FailWrap(done.error(), "requeue receipt job");
  return done->rows_affected > 0;
}

// Does not touch the status. ListRetryReady heeds the retry time only for jobs in retrying, so the
// caller has to set that status as well.
Status ReceiptJobRepo::IncrementAttempts(const Context& ctx, std::string_view id, std::optional<Time> next_retry) {
  const std::string next = RetryTimeText(next_retry);
  return Changed(db_.Exec(ctx,
                          "UPDATE receipt_jobs SET attempts = attempts + 1, next_retry_at = ?, updated_at = ? "
                          "WHERE id = ?",
                          next, now(), id),
                 "increment receipt job attempts");
}

// Stores the image whatever the job's status is; ClearFinishedImages is what removes images from
// jobs that are already final.
Status ReceiptJobRepo::CacheImage(const Context& ctx, std::string_view id, std::span<const std::uint8_t> png) {
  return Changed(db_.Exec(ctx, "UPDATE receipt_jobs SET rendered_image = ?, updated_at = ? WHERE id = ?", png, now(), id),
                 "cache receipt image");
}

// An empty `id` covers every final job, otherwise just the one. updated_at is left alone because
// LastPrinted orders by it, and a new stamp on all cleared rows would lose that order.
Status ReceiptJobRepo::ClearFinishedImages(const Context& ctx, std::string_view id) {
  std::string sql = fmt::format(
      "UPDATE receipt_jobs SET rendered_image = NULL WHERE rendered_image IS NOT NULL AND status IN {}",
      kFinalStatusesSQL);
  if (id.empty()) return Changed(db_.Exec(ctx, sql), "clear receipt images");
  return Changed(db_.Exec(ctx, sql + " AND id = ?", id), "clear receipt images");
}

// Placeholders in `where_and_order` must match `args` in number and order. One row that cannot be
// decoded fails the whole call, so callers never get a partial list.
Result<std::vector<ReceiptJob>> ReceiptJobRepo::Select(const Context& ctx, std::string_view where_and_order,
                                                       std::span<const store::Value> args) {
  auto rows = db_.Query(ctx, fmt::format("SELECT {} FROM receipt_jobs {}", kColumns, where_and_order), args);
  if (!rows) return Fail(rows.error());
  std::vector<ReceiptJob> jobs;
  while (rows->Next()) {
    auto job = ScanJob(*rows);
    if (!job) return Fail(job.error());
    jobs.push_back(std::move(*job));
  }
  // Next also returns false when reading breaks off, so without this check a cut-off result would
  // pass for a complete one.
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return jobs;
}

Result<std::vector<ReceiptJob>> ReceiptJobRepo::ListByStatus(const Context& ctx,
                                                             const std::vector<std::string>& statuses) {
  // No statuses match no jobs, so the query with an empty list is never built.
  if (statuses.empty()) return std::vector<ReceiptJob>{};
  std::string placeholders;
  std::vector<store::Value> args;
  for (const auto& status : statuses) {
    // Builds one placeholder per status, "?, ?, ?" for three, so the values themselves stay out of
    // the SQL text.
    placeholders += placeholders.empty() ? "?" : ", ?";
    args.emplace_back(status);
  }
  auto jobs = Select(ctx, fmt::format("WHERE status IN ({}) ORDER BY created_at, rowid", placeholders), args);
  if (!jobs) return FailWrap(jobs.error(), "list receipt jobs by status");
  return jobs;
}

// Queued jobs are returned whatever their retry time, which also finds those no worker was told
// about. Retrying jobs must be due, and one without a retry time is not returned, since a
// comparison with NULL is not true. The oldest come first, at most kListLimit per call.
Result<std::vector<ReceiptJob>> ReceiptJobRepo::ListRetryReady(const Context& ctx, Time now) {
  const std::array<store::Value, 4> args{kReceiptQueued, kReceiptRetrying, timetext::FormatSQLite(now), kListLimit};
  auto jobs = Select(ctx, "WHERE status = ? OR (status = ? AND next_retry_at <= ?) ORDER BY created_at, rowid LIMIT ?",
                     args);
  if (!jobs) return FailWrap(jobs.error(), "list retry-ready receipt jobs");
  return jobs;
}

// Ignores the retry time, so jobs are returned before they are due. The printer ID must match
// exactly, so a job saved with an empty one is not found here.
Result<std::vector<ReceiptJob>> ReceiptJobRepo::ListRetryingForPrinter(const Context& ctx,
                                                                       std::string_view printer_id) {
  const std::array<store::Value, 1> args{printer_id};
  auto jobs = Select(ctx, "WHERE status = 'retrying' AND printer_id = ? ORDER BY created_at, rowid", args);
  if (!jobs) return FailWrap(jobs.error(), "list retrying receipt jobs for printer");
  return jobs;
}

// Returns an empty optional, not an error, when there is none. Jobs that MarkSynced has moved from
// printed to synced are not considered.
Result<std::optional<ReceiptJob>> ReceiptJobRepo::LastPrinted(const Context& ctx) {
  auto job = ScanJob(db_.QueryRow(
      ctx, fmt::format("SELECT {} FROM receipt_jobs WHERE status = 'printed' ORDER BY updated_at DESC, rowid DESC "
                       "LIMIT 1",
                       kColumns)));
  if (!job) {
    if (Is(job.error(), store::ErrNoRows)) return std::optional<ReceiptJob>();
    return FailWrap(job.error(), "last printed receipt job");
  }
  return std::optional<ReceiptJob>(std::move(*job));
}

Result<std::vector<ReceiptJob>> ReceiptJobRepo::ListUnsynced(const Context& ctx, int limit) {
  const std::array<store::Value, 2> args{kMaxSyncAttempts, limit < 1 ? kListLimit : limit};
  // SQLite refuses a query whose INDEXED BY index is missing or cannot be used. Changes to this
  // WHERE clause or to the index therefore have to fit each other, or the call fails.
  auto jobs = Select(ctx,
                     // Named: without table statistics the planner takes the status index and
                     // sorts every printed receipt the backend ever sent.
                     "INDEXED BY idx_receipt_jobs_unsynced_local "
                     "WHERE synced_at IS NULL AND source = 'local' AND status = 'printed' AND sync_attempts < ? "
                     "ORDER BY created_at, rowid LIMIT ?",
                     args);
  if (!jobs) return FailWrap(jobs.error(), "list unsynced receipt jobs");
  return jobs;
}

// Starting from 0, the tenth call takes the receipt out of ListUnsynced and into the given-up set.
// Only the upload count and error change, so updated_at still tells when the job itself last
// moved.
Status ReceiptJobRepo::IncrementSyncAttempts(const Context& ctx, std::string_view id, std::string_view error_text) {
  return Changed(db_.Exec(ctx,
                          "UPDATE receipt_jobs SET sync_attempts = sync_attempts + 1, last_error = ? WHERE id = ?",
                          error_text.empty() ? store::Value() : store::Value(error_text), id),
                 "increment receipt job sync attempts");
}

// Records the error without using up an attempt, so the receipt stays in ListUnsynced however
// often this is called.
Status ReceiptJobRepo::NoteSyncFailure(const Context& ctx, std::string_view id, std::string_view error_text) {
  return Changed(db_.Exec(ctx, "UPDATE receipt_jobs SET last_error = ? WHERE id = ?",
                          error_text.empty() ? store::Value() : store::Value(error_text), id),
                 "note receipt job sync failure");
}

Result<GivenUpUploads> ReceiptJobRepo::ListGivenUpUploads(const Context& ctx) {
  GivenUpUploads given_up;
  std::optional<std::string> last_error;
  // Count and newest error come from one statement, so they describe the same state of the table.
  // The condition appears twice in the SQL, which is why the limit is bound twice. With no
  // matching rows the inner query gives NULL, returned as an empty string.
  auto read = db_.QueryRow(ctx,
                           fmt::format("SELECT COUNT(*), (SELECT last_error FROM receipt_jobs {0} "
                                       "ORDER BY created_at DESC, rowid DESC LIMIT 1) FROM receipt_jobs {0}",
                                       kGivenUpUploads),
                           kMaxSyncAttempts, kMaxSyncAttempts)
                  .Scan(given_up.Count, last_error);
  if (!read) return FailWrap(read.error(), "count given-up receipt uploads");
  given_up.LastError = last_error.value_or("");
  return given_up;
}

// With the count back at 0, each receipt gets another kMaxSyncAttempts tries. The old error stays
// until a later write replaces it. Returns how many receipts were put back.
Result<std::int64_t> ReceiptJobRepo::RequeueGivenUpUploads(const Context& ctx) {
  auto done = db_.Exec(ctx, fmt::format("UPDATE receipt_jobs SET sync_attempts = 0 {}", kGivenUpUploads),
                       kMaxSyncAttempts);
  if (!done) return FailWrap(done.error(), "requeue given-up receipt uploads");
  return done->rows_affected;
}

// Sets the status directly instead of through UpdateStatus, so it has to drop the image itself. It
// has no status condition either, so the caller must pass only jobs whose upload succeeded.
Status ReceiptJobRepo::MarkSynced(const Context& ctx, std::string_view id) {
  const std::string stamp = now();
  return Changed(db_.Exec(ctx,
                          "UPDATE receipt_jobs SET synced_at = ?, status = 'synced', rendered_image = NULL, "
                          "updated_at = ? WHERE id = ?",
                          stamp, stamp, id),
                 "mark receipt job synced");
}

// A key already recorded keeps its first job ID and time, and the repeated call returns Ok.
Status ReceiptJobRepo::RecordPrintedKey(const Context& ctx, std::string_view key, std::string_view job_id) {
  return Changed(db_.Exec(ctx,
                          "INSERT INTO receipt_printed_keys (idempotency_key, job_id, printed_at) VALUES (?, ?, ?) "
                          "ON CONFLICT(idempotency_key) DO NOTHING",
                          key, job_id, now()),
                 "record receipt printed key");
}

Result<bool> ReceiptJobRepo::HasPrintedKey(const Context& ctx, std::string_view key) {
  std::int64_t count = 0;
  // COUNT returns a row even when nothing matches, so an unknown key is a plain false and any
  // error here is a real one.
  auto read = db_.QueryRow(ctx, "SELECT COUNT(*) FROM receipt_printed_keys WHERE idempotency_key = ?", key).Scan(count);
  if (!read) return FailWrap(read.error(), "check receipt printed key");
  return count > 0;
}

// Keeps the first plain receipt of each sale. Documents without a store or sale ID, station
// tickets, and cancelled, voided or reprinted receipts return Ok with nothing stored. A later
// receipt for the same sale does not replace the first.
Status ReceiptJobRepo::SaveReceiptOriginal(const Context& ctx, const ReceiptPayload& document) {
  // A cancel banner of nothing but white space counts as no banner.
  const bool blank_cancel = utf8::IsBlank(document.CancelBanner);
  if (document.StoreID.empty() || document.SaleID.empty() || document.IsStationTicket || !blank_cancel ||
      !document.VoidBanner.empty() || !document.ReprintedAt.empty()) {
    return Ok();
  }
  auto inserted = db_.Exec(ctx,
                           "INSERT INTO receipt_snapshots (store_id, sale_id, payload) VALUES (?, ?, ?) "
                           "ON CONFLICT(store_id, sale_id) DO NOTHING",
                           document.StoreID, document.SaleID, ToJSON(document));
  if (!inserted) return Fail(inserted.error());
  return Ok();
}

Result<std::optional<ReceiptPayload>> ReceiptJobRepo::ReceiptOriginal(const Context& ctx, std::string_view store_id,
                                                                      std::string_view sale_id) {
  std::string payload;
  auto read = db_.QueryRow(ctx, "SELECT payload FROM receipt_snapshots WHERE store_id = ? AND sale_id = ?", store_id,
                           sale_id)
                  .Scan(payload);
  if (!read) {
    // A sale without a stored receipt is a normal answer and gives an empty optional.
    if (Is(read.error(), store::ErrNoRows)) return std::optional<ReceiptPayload>();
    return Fail(read.error());
  }
  auto document = ParseReceiptPayload(payload);
  // Here an unreadable document is an error, while ScanJob lets it pass: the document is all this
  // method has to return.
  if (!document) return FailWrap(document.error(), "read original receipt");
  return std::optional<ReceiptPayload>(std::move(*document));
}

// This and the next two methods write through the given Querier instead of db_, and take the time
// from the caller instead of clock_. The change is thus made wherever the caller's own writes go,
// with the same time.
Result<bool> ReceiptJobRepo::MarkOutcome(store::Querier& db, const Context& ctx, std::string_view id,
                                         std::string_view status, std::string_view reason, Time now) {
  return kTable.MarkOutcome(db, ctx, id, status, reason, now);
}

Status ReceiptJobRepo::MarkRetained(store::Querier& db, const Context& ctx, std::string_view id,
                                    std::string_view reason, Time due, Time now) {
  return kTable.MarkRetained(db, ctx, id, reason, due, now);
}

Status ReceiptJobRepo::MakeDue(store::Querier& db, const Context& ctx, std::string_view id, Time now) {
  return kTable.MakeDue(db, ctx, id, now);
}

}  // namespace qb::print
