#pragma once

#include <chrono>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/querier.h"

namespace qb::print {

// What the print activity ledger changes in a spooler's own table; both job
// repositories implement it, so the ledger never writes their rows itself.
// Each change runs on the querier given (the store, or a transaction of the
// ledger's) and the ledger's row follows through its trigger.
class SpoolerRows {
 public:
  using Time = std::chrono::system_clock::time_point;

  virtual ~SpoolerRows() = default;

  // The ledger's word on the job: its status and reason, whatever the
  // spooler wrote before. False when no row has that ID.
  virtual Result<bool> MarkOutcome(store::Querier& db, const Context& ctx, std::string_view id,
                                   std::string_view status, std::string_view reason, Time now) = 0;
  // Back to retrying, due at `due`; an empty reason clears the last error.
  virtual Status MarkRetained(store::Querier& db, const Context& ctx, std::string_view id, std::string_view reason,
                              Time due, Time now) = 0;
  // A waiting retry becomes due now; any other status is left alone.
  virtual Status MakeDue(store::Querier& db, const Context& ctx, std::string_view id, Time now) = 0;
  // The job's key has printed (the first job recorded for a key stays).
  virtual Status RecordPrintedKey(const Context& ctx, std::string_view key, std::string_view job_id) = 0;
};

}  // namespace qb::print
