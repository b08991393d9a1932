/*
 * Keeps label jobs in the print_jobs table and the idempotency keys of printed ones in
 * printed_keys. Reads that return jobs share one column list and one row scanner, which is lenient
 * about the JSON columns but fails on a time it cannot parse. Status changes are single UPDATE
 * statements, and where the current status matters it is tested in the WHERE clause, so no
 * separate read can go stale in between. Some methods report through the affected row count
 * whether anything changed, others return Ok either way.
 */
#include "internal/modules/print/jobs/label_job_repo.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "internal/ids/ulid.h"
#include "internal/modules/print/jobs/job_time.h"
#include "internal/modules/print/jobs/label_job_json.h"
#include "internal/modules/print/jobs/spooler_table.h"
#include "internal/store/errors.h"
#include "internal/timetext/timetext.h"
#include "internal/utf8/quote.h"

namespace qb::print {
namespace {

constexpr detail::SpoolerTable kLabelTable{.Name = "print_jobs", .Retrying = kJobRetrying};

// Scan in ScanLabelJob takes these by position, so a column added or moved here must be added or
// moved there too.
constexpr std::string_view kLabelColumns =
    "id, idempotency_key, printer_id, status, payload, label_spec, copies, rendered_image, attempts, max_retries, "
    "next_retry_at, last_error, created_at, updated_at, batch_id, item_type, item_public_id, print_date, voided_at, "
    "void_reason, voided_copies";

// Turns an empty error into NULL, so a status update without one clears the old last_error.
std::optional<std::string> NullIfEmpty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// A template because both a single row and a cursor over many rows are read through it.
template <typename Row>
[[nodiscard]] Result<PrintJob> ScanLabelJob(const Row& row) {
  PrintJob job;
  std::string payload, label_spec;
  std::optional<store::Blob> image;
  std::optional<std::string> next_retry, created, updated, voided;
  if (auto read = row.Scan(job.ID, job.IdempotencyKey, job.PrinterID, job.Status, payload, label_spec, job.Copies,
                           image, job.Attempts, job.MaxRetries, next_retry, job.LastError, created, updated,
                           job.BatchID, job.ItemType, job.ItemPublicID, job.PrintDate, voided, job.VoidReason,
                           job.VoidedCopies);
      !read) {
    // The row's own error is passed on, so Get can tell a missing row from a failed read.
    return Fail(read.error());
  }
  job.Payload = DecodeLabelPayload(payload);
  job.LabelSpec = DecodeLabelSpec(label_spec);
  // A stored count below 1 reads as one copy, the same floor that Save applies.
  job.Copies = std::max(job.Copies, 1);
  if (image) job.RenderedImage = std::move(*image);
  auto next = ReadJobTime("next_retry_at", next_retry);
  if (!next) return Fail(next.error());
  job.NextRetryAt = *next;
  auto created_at = ReadJobTime("created_at", created);
  if (!created_at) return Fail(created_at.error());
  // A missing creation time becomes the clock's epoch, since this field, unlike NextRetryAt,
  // cannot be empty.
  job.CreatedAt = created_at->value_or(JobRepo::Time{});
  auto updated_at = ReadJobTime("updated_at", updated);
  if (!updated_at) return Fail(updated_at.error());
  job.UpdatedAt = updated_at->value_or(JobRepo::Time{});
  auto voided_at = ReadJobTime("voided_at", voided);
  if (!voided_at) return Fail(voided_at.error());
  job.VoidedAt = *voided_at;
  return job;
}

// "?, ?, ?" for `count` placeholders.
std::string Placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

std::vector<store::Value> Values(const std::vector<std::string_view>& texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

// Uses the same text form as the retry times, so stamps in the table can be compared with each
// other in SQL.
std::string JobRepo::now() const { return timetext::FormatSQLite(clock_.Now()); }

// `where_and_order` goes into the SQL as it stands, so callers pass fixed text with placeholders
// and hand over the values in `args`. One row that cannot be scanned fails the whole list.
Result<std::vector<PrintJob>> JobRepo::queryJobs(const Context& ctx, std::string_view where_and_order,
                                                 std::span<const store::Value> args) {
  auto rows = db_.Query(ctx, fmt::format("SELECT {} FROM print_jobs {}", kLabelColumns, where_and_order), args);
  if (!rows) return FailWrap(rows.error(), "query jobs");
  std::vector<PrintJob> jobs;
  while (rows->Next()) {
    auto job = ScanLabelJob(*rows);
    if (!job) return Fail(job.error());
    jobs.push_back(std::move(*job));
  }
  // The loop can also end because reading failed; without this check a cut-off list would pass for
  // a complete one.
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return jobs;
}

// A generated ID is written back into the caller's job, even when the insert then fails. The
// status and times chosen here are not written back.
Status JobRepo::Save(const Context& ctx, PrintJob& job) {
  if (job.ID.empty()) job.ID = ids::NewULID();
  auto payload = EncodeLabelPayload(job.Payload);
  if (!payload) return FailWrap(payload.error(), "marshal payload");
  auto spec = EncodeLabelSpec(job.LabelSpec);
  if (!spec) return FailWrap(spec.error(), "marshal label spec");
  // A new row is either printed or pending: a job handed in as "failed" is stored as pending.
  const std::string_view status = job.Status == kJobPrinted ? kJobPrinted : kJobPending;
  const std::string stamp = now();
  // Attempts, the rendered image, the retry time and the void fields are not among these columns,
  // so values the job holds for them are not stored.
  auto saved = db_.Exec(ctx,
                        "INSERT INTO print_jobs (id, idempotency_key, printer_id, status, payload, label_spec, copies, "
                        "max_retries, batch_id, item_type, item_public_id, print_date, created_at, updated_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                        job.ID, job.IdempotencyKey, job.PrinterID, status, *payload, *spec, std::max(job.Copies, 1),
                        job.MaxRetries, job.BatchID, job.ItemType, job.ItemPublicID, job.PrintDate, stamp, stamp);
  if (!saved) {
    // The clash is recognised by SQLite's message text, and callers get the shared sentinel to
    // test for in place of a database error.
    if (saved.error().Message().find("UNIQUE constraint failed") != std::string::npos) {
      return Fail(ErrDuplicateIdempotencyKey);
    }
    return FailWrap(saved.error(), "save print job");
  }
  return Ok();
}

Result<PrintJob> JobRepo::Get(const Context& ctx, std::string_view id) {
  auto job = ScanLabelJob(db_.QueryRow(ctx, fmt::format("SELECT {} FROM print_jobs WHERE id = ?", kLabelColumns), id));
  if (!job) {
    if (Is(job.error(), store::ErrNoRows)) return Fail(fmt::format("print job {} not found", utf8::Quote(id)));
    return FailWrap(job.error(), "get print job");
  }
  return job;
}

// Rows in the three ledger states are left alone. That case and an unknown ID still return Ok, so
// success does not prove that the status changed.
Status JobRepo::UpdateStatus(const Context& ctx, std::string_view id, std::string_view status,
                             std::string_view error) {
  auto updated = db_.Exec(ctx,
                          "UPDATE print_jobs SET status = ?, last_error = ?, updated_at = ? "
                          "WHERE id = ? AND status NOT IN ('held', 'cancelled', 'unconfirmed')",
                          status, NullIfEmpty(error), now(), id);
  if (!updated) return FailWrap(updated.error(), "update job status");
  return Ok();
}

// The database adds the one itself, so the count does not depend on an earlier read. The status is
// not touched. Without a retry time the zero time is stored, which makes a retrying job due at
// once.
Status JobRepo::IncrementAttempts(const Context& ctx, std::string_view id, std::optional<Time> next_retry) {
  const std::string when = RetryTimeText(next_retry);
  auto updated = db_.Exec(ctx,
                          "UPDATE print_jobs SET attempts = attempts + 1, next_retry_at = ?, "
                          "updated_at = ? WHERE id = ?",
                          when, now(), id);
  if (!updated) return FailWrap(updated.error(), "increment attempts");
  return Ok();
}

// Changes the row only while it still has the status `from`. If two callers requeue the same
// failed job, the first gets true and the second matches no row and gets false. The attempt count
// is kept.
Result<bool> JobRepo::Requeue(const Context& ctx, std::string_view id, std::string_view from) {
  auto done = db_.Exec(ctx,
                       "UPDATE print_jobs SET status = ?, last_error = NULL, updated_at = ? "
                       "WHERE id = ? AND status = ?",
                       kJobPending, now(), id, from);
  if (!done) return FailWrap(done.error(), "requeue job");
  return done->rows_affected > 0;
}

Status JobRepo::CacheImage(const Context& ctx, std::string_view id, std::span<const std::uint8_t> png) {
  auto cached =
      db_.Exec(ctx, "UPDATE print_jobs SET rendered_image = ?, updated_at = ? WHERE id = ?", png, now(), id);
  if (!cached) return FailWrap(cached.error(), "cache image");
  return Ok();
}

Result<std::vector<PrintJob>> JobRepo::ListByStatus(const Context& ctx, const std::vector<std::string_view>& statuses) {
  // No statuses means no jobs here, whereas ListRecent takes an empty list as no filter.
  if (statuses.empty()) return std::vector<PrintJob>{};
  const auto args = Values(statuses);
  return queryJobs(ctx, fmt::format("WHERE status IN ({}) ORDER BY created_at ASC", Placeholders(args.size())), args);
}

// Pending jobs are ready whatever their retry time; retrying ones must have reached it, and a NULL
// time never matches. At most the 100 oldest come back, so the rest wait for a later call. The
// parameter hides the member now().
Result<std::vector<PrintJob>> JobRepo::ListRetryReady(const Context& ctx, Time now) {
  const std::array<store::Value, 3> args{kJobPending, kJobRetrying, timetext::FormatSQLite(now)};
  return queryJobs(ctx,
                   "WHERE status = ? OR (status = ? AND next_retry_at <= ?) ORDER BY created_at ASC LIMIT 100", args);
}

// Returns the printer's retrying jobs whether or not they are due yet, and without a row limit.
Result<std::vector<PrintJob>> JobRepo::ListRetryingForPrinter(const Context& ctx, std::string_view printer_id) {
  const std::array<store::Value, 1> args{printer_id};
  return queryJobs(ctx, "WHERE status = 'retrying' AND printer_id = ? ORDER BY created_at ASC", args);
}

Result<std::vector<PrintJob>> JobRepo::ListRecent(const Context& ctx, int limit,
                                                  const std::vector<std::string_view>& statuses) {
  // SQLite reads a negative LIMIT as no limit at all, so this also keeps the list bounded.
  if (limit <= 0) limit = 50;
  auto args = Values(statuses);
  std::string where;
  if (!statuses.empty()) where = fmt::format("WHERE status IN ({}) ", Placeholders(statuses.size()));
  // Must come last, as its placeholder does: two statuses give "IN (?, ?)" and then "LIMIT ?",
  // three values in that order.
  args.emplace_back(limit);
  return queryJobs(ctx, where + "ORDER BY created_at DESC LIMIT ?", args);
}

// Counts jobs, not copies, by the day they were created, with days changing at midnight UTC. A job
// voided in full is no longer "printed" and drops out. A failed query also gives 0.
std::int64_t JobRepo::CountToday(const Context& ctx, Time now) {
  std::int64_t count = 0;
  auto read = db_.QueryRow(ctx, "SELECT COUNT(*) FROM print_jobs WHERE status = ? AND date(created_at) = date(?)",
                           kJobPrinted, timetext::FormatSQLite(now))
                  .Scan(count);
  return read ? count : 0;
}

Result<std::vector<PrintJob>> JobRepo::ListByBatch(const Context& ctx, std::string_view batch_id) {
  const std::array<store::Value, 1> args{batch_id};
  return queryJobs(ctx, "WHERE batch_id = ? ORDER BY created_at DESC", args);
}

Result<std::vector<PrintJob>> JobRepo::ListByItem(const Context& ctx, std::string_view item_type,
                                                  std::string_view item_public_id) {
  const std::array<store::Value, 2> args{item_type, item_public_id};
  return queryJobs(ctx, "WHERE item_type = ? AND item_public_id = ? ORDER BY created_at DESC", args);
}

// Needs a printed job, so a second call fails. All copies count as voided, whatever a partial void
// set before: with 5 copies and 2 voided, the count becomes 5.
Status JobRepo::VoidJob(const Context& ctx, std::string_view id, std::string_view reason) {
  const std::string stamp = now();
  auto voided = db_.Exec(ctx,
                         "UPDATE print_jobs SET status = 'voided', voided_at = ?, void_reason = ?, "
                         "voided_copies = copies, updated_at = ? WHERE id = ? AND status = 'printed'",
                         stamp, reason, stamp, id);
  if (!voided) return FailWrap(voided.error(), "void job");
  if (voided->rows_affected == 0) return Fail(fmt::format("job {} not found or not in printed state", utf8::Quote(id)));
  return Ok();
}

// The job stays printed, so this can be repeated, and the new count replaces the old one: voiding
// 2 and then 3 of 5 copies leaves 3 voided, not 5. Voiding 5 of 5 is refused here and belongs to
// VoidJob.
Status JobRepo::PartialVoidJob(const Context& ctx, std::string_view id, int voided_copies, std::string_view reason) {
  const std::string stamp = now();
  auto voided = db_.Exec(ctx,
                         "UPDATE print_jobs SET voided_at = ?, void_reason = ?, voided_copies = ?, "
                         "updated_at = ? WHERE id = ? AND status = 'printed' AND ? < copies",
                         stamp, reason, voided_copies, stamp, id, voided_copies);
  if (!voided) return FailWrap(voided.error(), "partial void job");
  if (voided->rows_affected == 0) {
    return Fail(fmt::format("job {} not found, not printed, or voided_copies >= copies", utf8::Quote(id)));
  }
  return Ok();
}

// A printed job of 10 copies with 3 voided adds 7, and a fully voided one adds 0. SUM over no rows
// is NULL, which COALESCE turns into 0.
Result<std::int64_t> JobRepo::ValidLabelCount(const Context& ctx, std::string_view batch_id) {
  std::int64_t count = 0;
  auto read = db_.QueryRow(ctx,
                           "SELECT COALESCE(SUM(copies - voided_copies), 0) FROM print_jobs "
                           "WHERE batch_id = ? AND status IN ('printed', 'voided')",
                           batch_id)
                  .Scan(count);
  if (!read) return FailWrap(read.error(), "valid label count");
  return count;
}

// When the key conflicts with a recorded one, the first row keeps its job and time, and the call
// still succeeds.
Status JobRepo::RecordPrintedKey(const Context& ctx, std::string_view key, std::string_view job_id) {
  auto recorded = db_.Exec(ctx,
                           "INSERT OR IGNORE INTO printed_keys (idempotency_key, job_id, printed_at) "
                           "VALUES (?, ?, ?)",
                           key, job_id, now());
  if (!recorded) return FailWrap(recorded.error(), "record printed key");
  return Ok();
}

// EXISTS yields one row holding 0 or 1, so an unknown key reads as false and not as a missing row.
Result<bool> JobRepo::HasPrintedKey(const Context& ctx, std::string_view key) {
  std::int64_t found = 0;
  auto read =
      db_.QueryRow(ctx, "SELECT EXISTS (SELECT 1 FROM printed_keys WHERE idempotency_key = ?)", key).Scan(found);
  if (!read) return FailWrap(read.error(), "check printed key");
  return found != 0;
}

// Active jobs end as "failed", not "cancelled", and ListRetryReady no longer picks them up. Held
// jobs are not touched. The result is the number of rows changed.
Result<std::int64_t> JobRepo::CancelActive(const Context& ctx, std::string_view reason) {
  auto cancelled = db_.Exec(ctx,
                            "UPDATE print_jobs SET status = 'failed', last_error = ?, updated_at = ? "
                            "WHERE status IN ('pending', 'rendering', 'printing', 'retrying')",
                            NullIfEmpty(reason), now());
  if (!cancelled) return FailWrap(cancelled.error(), "cancel active jobs");
  return cancelled->rows_affected;
}

// Runs on the Querier passed in and not on db_, so the caller decides which connection or
// transaction the write belongs to; the two methods below do the same.
Result<bool> JobRepo::MarkOutcome(store::Querier& db, const Context& ctx, std::string_view id,
                                  std::string_view status, std::string_view reason, Time now) {
  return kLabelTable.MarkOutcome(db, ctx, id, status, reason, now);
}

// `due` and `now` have the same type, so swapping them would still compile.
Status JobRepo::MarkRetained(store::Querier& db, const Context& ctx, std::string_view id, std::string_view reason,
                             Time due, Time now) {
  return kLabelTable.MarkRetained(db, ctx, id, reason, due, now);
}

Status JobRepo::MakeDue(store::Querier& db, const Context& ctx, std::string_view id, Time now) {
  return kLabelTable.MakeDue(db, ctx, id, now);
}

}  // namespace qb::print
