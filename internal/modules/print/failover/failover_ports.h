#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/print/activity.h"
#include "internal/modules/print/receipt_job.h"
#include "internal/modules/print/receipt_spooler.h"

// What the failover manager needs of its neighbours: the receipt spooler that
// prints the copies and the backend link that hears how its jobs ended.
namespace qb::print::failover {

class FailoverSubmitter {
 public:
  virtual ~FailoverSubmitter() = default;
  // Cancels the job only while it has not been handed to the printer; the
  // job's state after the attempt ("cancelled" when it was cancelled).
  virtual CancelOutcome CancelUnsubmitted(const Context& ctx, std::string_view job_id, std::string_view reason) = 0;
  [[nodiscard]] virtual Result<ReceiptJob> JobByKey(const Context& ctx, std::string_view idempotency_key) = 0;
  // The ledger's status of the job when it knows it, else the job's own.
  virtual std::string JobState(const Context& ctx, std::string_view job_id) = 0;
  // The IDs of the jobs created; none, and no error, when the key was
  // printed or queued before.
  [[nodiscard]] virtual Result<std::vector<std::string>> Submit(const Context& ctx, const ReceiptSubmitRequest& request) = 0;
};

class FailoverReporter {
 public:
  virtual ~FailoverReporter() = default;
  // Tells the backend how a failover of its job ended: action "printed",
  // "failed" or "dismissed".
  [[nodiscard]] virtual Status SendFailoverResult(const Context& ctx, std::string_view job_id, std::string_view action,
                                    std::string_view error_text) = 0;
};

// The till's receipt spooler as the manager's submitter.
class SpoolerSubmitter final : public FailoverSubmitter {
 public:
  // The spooler must outlive this adapter.
  explicit SpoolerSubmitter(ReceiptSpooler& spooler) : spooler_(spooler) {}

  CancelOutcome CancelUnsubmitted(const Context& ctx, std::string_view job_id, std::string_view reason) override {
    return spooler_.CancelUnsubmitted(ctx, job_id, reason);
  }
  [[nodiscard]] Result<ReceiptJob> JobByKey(const Context& ctx, std::string_view idempotency_key) override {
    return spooler_.JobByKey(ctx, idempotency_key);
  }
  std::string JobState(const Context& ctx, std::string_view job_id) override { return spooler_.JobState(ctx, job_id); }
  [[nodiscard]] Result<std::vector<std::string>> Submit(const Context& ctx, const ReceiptSubmitRequest& request) override {
    return spooler_.Submit(ctx, request);
  }

 private:
  ReceiptSpooler& spooler_;
};

}  // namespace qb::print::failover
