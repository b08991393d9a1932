#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/modules/print/jobs/label_job.h"
#include "internal/modules/print/jobs/job_errors.h"
#include "internal/modules/print/ledger/spooler_rows.h"
#include "internal/store/store.h"

namespace qb::print {

// Reads and writes label jobs (print_jobs) and the keys of jobs that have
// printed (printed_keys). Holds nothing but the store and the clock; any task
// may call it.
// The guards that matter under concurrency live in the statements: a key is
// stored once, a ledger-owned status is never overwritten, and voids apply
// only to printed rows. Failures are returned, never logged.
class JobRepo : public SpoolerRows {
 public:
  // The clock stamps what the repository writes; both must outlive it.
  JobRepo(store::Store& db, clock::Clock& clock) : db_(db), clock_(clock) {}

  // Inserts a new job, filling an empty ID in `job`. Status is stored as
  // "printed" when it is exactly that, else "pending"; copies below 1 as 1.
  // A key already stored gives ErrDuplicateIdempotencyKey.
  Status Save(const Context& ctx, PrintJob& job);
  // "print job \"<id>\" not found" when there is none.
  Result<PrintJob> Get(const Context& ctx, std::string_view id);
  // Leaves held, cancelled and unconfirmed jobs alone; an empty `error`
  // clears last_error. An unknown ID is no failure.
  Status UpdateStatus(const Context& ctx, std::string_view id, std::string_view status, std::string_view error);
  // One more attempt; no `next_retry` stores the zero time.
  Status IncrementAttempts(const Context& ctx, std::string_view id, std::optional<Time> next_retry);
  // Puts the job back to "pending" only while it is still in `from`; false
  // when something else moved it meanwhile.
  Result<bool> Requeue(const Context& ctx, std::string_view id, std::string_view from);
  Status CacheImage(const Context& ctx, std::string_view id, std::span<const std::uint8_t> png);

  // Oldest first; no status: nothing, without a query.
  Result<std::vector<PrintJob>> ListByStatus(const Context& ctx, const std::vector<std::string_view>& statuses);
  // Pending jobs and retrying jobs due by `now`, oldest first, at most 100.
  Result<std::vector<PrintJob>> ListRetryReady(const Context& ctx, Time now);
  Result<std::vector<PrintJob>> ListRetryingForPrinter(const Context& ctx, std::string_view printer_id);
  // Newest first, at most `limit` (0 or less: 50), of the given statuses (any when none).
  Result<std::vector<PrintJob>> ListRecent(const Context& ctx, int limit, const std::vector<std::string_view>& statuses);
  // Printed jobs created on the UTC date of `now`; 0 when the query fails.
  std::int64_t CountToday(const Context& ctx, Time now);
  // Newest first.
  Result<std::vector<PrintJob>> ListByBatch(const Context& ctx, std::string_view batch_id);
  Result<std::vector<PrintJob>> ListByItem(const Context& ctx, std::string_view item_type,
                                           std::string_view item_public_id);

  // Voids every copy of a printed job.
  Status VoidJob(const Context& ctx, std::string_view id, std::string_view reason);
  // Records `voided_copies` (the total so far, below the job's copies) of a
  // printed job, which stays printed.
  Status PartialVoidJob(const Context& ctx, std::string_view id, int voided_copies, std::string_view reason);
  // Copies not voided over the batch's printed and voided jobs.
  Result<std::int64_t> ValidLabelCount(const Context& ctx, std::string_view batch_id);

  // The first job recorded for a key stays.
  Status RecordPrintedKey(const Context& ctx, std::string_view key, std::string_view job_id) override;
  Result<bool> HasPrintedKey(const Context& ctx, std::string_view key);
  // Fails every pending, rendering, printing and retrying job with `reason`;
  // the number of jobs failed.
  Result<std::int64_t> CancelActive(const Context& ctx, std::string_view reason);

  // The ledger's changes (SpoolerRows).
  Result<bool> MarkOutcome(store::Querier& db, const Context& ctx, std::string_view id, std::string_view status,
                           std::string_view reason, Time now) override;
  Status MarkRetained(store::Querier& db, const Context& ctx, std::string_view id, std::string_view reason, Time due,
                      Time now) override;
  Status MakeDue(store::Querier& db, const Context& ctx, std::string_view id, Time now) override;

 private:
  Result<std::vector<PrintJob>> queryJobs(const Context& ctx, std::string_view where_and_order,
                                          std::span<const store::Value> args);
  // The clock's now as the table stores times.
  std::string now() const;

  store::Store& db_;
  clock::Clock& clock_;
};

}  // namespace qb::print
