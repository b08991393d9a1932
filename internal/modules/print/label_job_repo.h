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
#include "internal/modules/print/label_job.h"
#include "internal/modules/print/job_errors.h"
#include "internal/store/store.h"

namespace qb::print {

// Reads and writes label jobs (print_jobs) and the keys of jobs that have
// printed (printed_keys). Holds nothing but the store; any task may call it.
// The guards that matter under concurrency live in the statements: a key is
// stored once, a ledger-owned status is never overwritten, and voids apply
// only to printed rows. Failures are returned, never logged.
class JobRepo {
 public:
  using Time = std::chrono::system_clock::time_point;

  explicit JobRepo(store::Store& db) : db_(db) {}

  // Inserts a new job, filling an empty ID in `job`. Status is stored as
  // "printed" when it is exactly that, else "pending"; copies below 1 as 1.
  // A key already stored gives ErrDuplicateIdempotencyKey.
  [[nodiscard]] Status Save(const Context& ctx, PrintJob& job);
  // "print job \"<id>\" not found" when there is none.
  [[nodiscard]] Result<PrintJob> Get(const Context& ctx, std::string_view id);
  // Leaves held, cancelled and unconfirmed jobs alone; an empty `error`
  // clears last_error. An unknown ID is no failure.
  [[nodiscard]] Status UpdateStatus(const Context& ctx, std::string_view id, std::string_view status, std::string_view error);
  // One more attempt; no `next_retry` stores the zero time.
  [[nodiscard]] Status IncrementAttempts(const Context& ctx, std::string_view id, std::optional<Time> next_retry);
  [[nodiscard]] Status CacheImage(const Context& ctx, std::string_view id, std::span<const std::uint8_t> png);

  // Oldest first; no status: nothing, without a query.
  [[nodiscard]] Result<std::vector<PrintJob>> ListByStatus(const Context& ctx, const std::vector<std::string_view>& statuses);
  // Pending jobs and retrying jobs that are due, oldest first, at most 100.
  [[nodiscard]] Result<std::vector<PrintJob>> ListRetryReady(const Context& ctx);
  [[nodiscard]] Result<std::vector<PrintJob>> ListRetryingForPrinter(const Context& ctx, std::string_view printer_id);
  // Newest first, at most `limit` (0 or less: 50), of the given statuses (any when none).
  [[nodiscard]] Result<std::vector<PrintJob>> ListRecent(const Context& ctx, int limit, const std::vector<std::string_view>& statuses);
  // Printed jobs created on the current UTC date; 0 when the query fails.
  std::int64_t CountToday(const Context& ctx);
  // Newest first.
  [[nodiscard]] Result<std::vector<PrintJob>> ListByBatch(const Context& ctx, std::string_view batch_id);
  [[nodiscard]] Result<std::vector<PrintJob>> ListByItem(const Context& ctx, std::string_view item_type,
                                           std::string_view item_public_id);

  // Voids every copy of a printed job.
  [[nodiscard]] Status VoidJob(const Context& ctx, std::string_view id, std::string_view reason);
  // Records `voided_copies` (the total so far, below the job's copies) of a
  // printed job, which stays printed.
  [[nodiscard]] Status PartialVoidJob(const Context& ctx, std::string_view id, int voided_copies, std::string_view reason);
  // Copies not voided over the batch's printed and voided jobs.
  [[nodiscard]] Result<std::int64_t> ValidLabelCount(const Context& ctx, std::string_view batch_id);

  // The first job recorded for a key stays.
  [[nodiscard]] Status RecordPrintedKey(const Context& ctx, std::string_view key, std::string_view job_id);
  [[nodiscard]] Result<bool> HasPrintedKey(const Context& ctx, std::string_view key);
  // Fails every pending, rendering, printing and retrying job with `reason`;
  // the number of jobs failed.
  [[nodiscard]] Result<std::int64_t> CancelActive(const Context& ctx, std::string_view reason);

 private:
  [[nodiscard]] Result<std::vector<PrintJob>> queryJobs(const Context& ctx, std::string_view where_and_order,
                                          std::span<const store::Value> args);

  store::Store& db_;
};

}  // namespace qb::print
