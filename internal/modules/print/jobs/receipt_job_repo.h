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
#include "internal/modules/print/jobs/job_errors.h"
#include "internal/modules/print/jobs/receipt_job.h"
#include "internal/modules/print/ledger/spooler_rows.h"
#include "internal/store/store.h"

namespace qb::print {

// The receipt jobs, the keys that have printed, and the first-issued copy of
// every customer receipt. Holds nothing but the store; any task may call it.
// Failures are returned, never logged. Times are written as UTC
// "2006-01-02 15:04:05" text.
class ReceiptJobRepo : public SpoolerRows {
 public:

  // The clock stamps what the repository writes; both must outlive it.
  ReceiptJobRepo(store::Store& db, clock::Clock& clock) : db_(db), clock_(clock) {}

  // Inserts the job as "queued" (whatever job.Status says), with source
  // "cloud" when job.Source is empty. An empty job.ID is filled with a new
  // ULID. ErrDuplicateIdempotencyKey when the key exists already.
  Status Save(const Context& ctx, ReceiptJob& job);

  // "receipt job \"<id>\" not found" when there is none.
  Result<ReceiptJob> Get(const Context& ctx, std::string_view id);
  Result<ReceiptJob> GetByIdempotencyKey(const Context& ctx, std::string_view key);
  // The newest job for that backend job.
  Result<ReceiptJob> GetByCloudJobID(const Context& ctx, std::string_view cloud_job_id);

  // Sets the status and last error (cleared when `error_text` is empty). A
  // status the ledger owns (held, cancelled, unconfirmed) is never
  // overwritten. A final status drops the rendered image.
  Status UpdateStatus(const Context& ctx, std::string_view id, std::string_view status, std::string_view error_text);
  // Puts the job back to "queued" only while it is still in `from`; false
  // when something else moved it meanwhile.
  Result<bool> Requeue(const Context& ctx, std::string_view id, std::string_view from);
  // One more failed attempt; `next_retry` empty means no retry time.
  Status IncrementAttempts(const Context& ctx, std::string_view id, std::optional<Time> next_retry);
  Status CacheImage(const Context& ctx, std::string_view id, std::span<const std::uint8_t> png);
  // Drops the rendered image of one job once it is final, or, with an empty
  // id, of every final job.
  Status ClearFinishedImages(const Context& ctx, std::string_view id = {});

  // Oldest first; no statuses gives no jobs.
  Result<std::vector<ReceiptJob>> ListByStatus(const Context& ctx, const std::vector<std::string>& statuses);
  // Every queued job and the retrying ones due by `now`, oldest first, at most 100.
  Result<std::vector<ReceiptJob>> ListRetryReady(const Context& ctx, Time now);
  Result<std::vector<ReceiptJob>> ListRetryingForPrinter(const Context& ctx, std::string_view printer_id);
  // The most recently printed job, or none.
  Result<std::optional<ReceiptJob>> LastPrinted(const Context& ctx);

  // Printed local jobs not yet uploaded and with fewer than 10 failed uploads,
  // oldest first; at most `limit` (100 when below 1).
  Result<std::vector<ReceiptJob>> ListUnsynced(const Context& ctx, int limit);
  // One more failed upload, refused by the backend. The update time stays
  // the time the job printed: the upload reports it, and LastPrinted orders
  // by it.
  Status IncrementSyncAttempts(const Context& ctx, std::string_view id, std::string_view error_text);
  // A failed upload that a later one can pass: its error kept, no attempt
  // counted, the update time kept.
  Status NoteSyncFailure(const Context& ctx, std::string_view id, std::string_view error_text);
  // The printed local jobs ListUnsynced no longer gives: how many, and the
  // last error of the newest.
  Result<GivenUpUploads> ListGivenUpUploads(const Context& ctx);
  // Those jobs back to no failed uploads, for the upload to try again; how
  // many.
  Result<std::int64_t> RequeueGivenUpUploads(const Context& ctx);
  Status MarkSynced(const Context& ctx, std::string_view id);

  // Keeps the first job ID recorded for a key.
  Status RecordPrintedKey(const Context& ctx, std::string_view key, std::string_view job_id) override;
  Result<bool> HasPrintedKey(const Context& ctx, std::string_view key);

  // The ledger's changes (SpoolerRows).
  Result<bool> MarkOutcome(store::Querier& db, const Context& ctx, std::string_view id, std::string_view status,
                           std::string_view reason, Time now) override;
  Status MarkRetained(store::Querier& db, const Context& ctx, std::string_view id, std::string_view reason, Time due,
                      Time now) override;
  Status MakeDue(store::Querier& db, const Context& ctx, std::string_view id, Time now) override;

  // Keeps the first-issued copy of a customer receipt: only a first print
  // (no reprint, cancel, VOID or station ticket) with store and sale IDs is
  // kept, and the first copy per store and sale wins.
  Status SaveReceiptOriginal(const Context& ctx, const ReceiptPayload& document);
  // The kept copy, or none.
  Result<std::optional<ReceiptPayload>> ReceiptOriginal(const Context& ctx, std::string_view store_id,
                                                        std::string_view sale_id);

 private:
  Result<std::vector<ReceiptJob>> Select(const Context& ctx, std::string_view where_and_order,
                                         std::span<const store::Value> args);

  std::string now() const;

  store::Store& db_;
  clock::Clock& clock_;
};

}  // namespace qb::print
