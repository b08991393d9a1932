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
#include "internal/modules/print/job_errors.h"
#include "internal/modules/print/receipt_job.h"
#include "internal/store/store.h"

namespace qb::print {

// The receipt jobs, the keys that have printed, and the first-issued copy of
// every customer receipt. Holds nothing but the store; any task may call it.
// Failures are returned, never logged. Times are written as UTC
// "2006-01-02 15:04:05" text.
class ReceiptJobRepo {
 public:
  using Time = std::chrono::system_clock::time_point;

  explicit ReceiptJobRepo(store::Store& db) : db_(db) {}

  // Inserts the job as "queued" (whatever job.Status says), with source
  // "cloud" when job.Source is empty. An empty job.ID is filled with a new
  // ULID. ErrDuplicateIdempotencyKey when the key exists already.
  [[nodiscard]] Status Save(const Context& ctx, ReceiptJob& job);

  // "receipt job \"<id>\" not found" when there is none.
  [[nodiscard]] Result<ReceiptJob> Get(const Context& ctx, std::string_view id);
  [[nodiscard]] Result<ReceiptJob> GetByIdempotencyKey(const Context& ctx, std::string_view key);
  // The newest job for that backend job.
  [[nodiscard]] Result<ReceiptJob> GetByCloudJobID(const Context& ctx, std::string_view cloud_job_id);

  // Sets the status and last error (cleared when `error_text` is empty). A
  // status the ledger owns (held, cancelled, unconfirmed) is never
  // overwritten. A final status drops the rendered image.
  [[nodiscard]] Status UpdateStatus(const Context& ctx, std::string_view id, std::string_view status, std::string_view error_text);
  // Puts the job back to "queued" only while it is still in `from`; false
  // when something else moved it meanwhile.
  [[nodiscard]] Result<bool> Requeue(const Context& ctx, std::string_view id, std::string_view from);
  // One more failed attempt; `next_retry` empty means no retry time.
  [[nodiscard]] Status IncrementAttempts(const Context& ctx, std::string_view id, std::optional<Time> next_retry);
  [[nodiscard]] Status CacheImage(const Context& ctx, std::string_view id, std::span<const std::uint8_t> png);
  // Drops the rendered image of one job once it is final, or, with an empty
  // id, of every final job.
  [[nodiscard]] Status ClearFinishedImages(const Context& ctx, std::string_view id = {});

  // Oldest first; no statuses gives no jobs.
  [[nodiscard]] Result<std::vector<ReceiptJob>> ListByStatus(const Context& ctx, const std::vector<std::string>& statuses);
  // Every queued job and the retrying ones that are due, oldest first, at most 100.
  [[nodiscard]] Result<std::vector<ReceiptJob>> ListRetryReady(const Context& ctx);
  [[nodiscard]] Result<std::vector<ReceiptJob>> ListRetryingForPrinter(const Context& ctx, std::string_view printer_id);
  // The most recently printed job, or none.
  [[nodiscard]] Result<std::optional<ReceiptJob>> LastPrinted(const Context& ctx);

  // Printed local jobs not yet uploaded and with fewer than 10 failed uploads,
  // oldest first; at most `limit` (100 when below 1).
  [[nodiscard]] Result<std::vector<ReceiptJob>> ListUnsynced(const Context& ctx, int limit);
  [[nodiscard]] Status IncrementSyncAttempts(const Context& ctx, std::string_view id, std::string_view error_text);
  [[nodiscard]] Status MarkSynced(const Context& ctx, std::string_view id);

  // Keeps the first job ID recorded for a key.
  [[nodiscard]] Status RecordPrintedKey(const Context& ctx, std::string_view key, std::string_view job_id);
  [[nodiscard]] Result<bool> HasPrintedKey(const Context& ctx, std::string_view key);

  // Keeps the first-issued copy of a customer receipt: only a first print
  // (no reprint, cancel, VOID or station ticket) with store and sale IDs is
  // kept, and the first copy per store and sale wins.
  [[nodiscard]] Status SaveReceiptOriginal(const Context& ctx, const ReceiptPayload& document);
  // The kept copy, or none.
  [[nodiscard]] Result<std::optional<ReceiptPayload>> ReceiptOriginal(const Context& ctx, std::string_view store_id,
                                                        std::string_view sale_id);

 private:
  [[nodiscard]] Result<std::vector<ReceiptJob>> Select(const Context& ctx, std::string_view where_and_order,
                                         std::span<const store::Value> args);

  store::Store& db_;
};

}  // namespace qb::print
