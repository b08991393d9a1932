#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/print/cloud_ports.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/jobs/receipt_job.h"
#include "internal/modules/print/jobs/receipt_spooler.h"

// What the failover manager needs of the receipt spooler that prints the
// copies; the backend link's part (FailoverReporter) is in cloud_ports.h.
namespace qb::print::failover {

class FailoverSubmitter {
 public:
  virtual ~FailoverSubmitter() = default;
  // Cancels the job only while it has not been handed to the printer; the
  // job's state after the attempt ("cancelled" when it was cancelled).
  virtual CancelOutcome CancelUnsubmitted(const Context& ctx, std::string_view job_id, std::string_view reason) = 0;
  virtual Result<ReceiptJob> JobByKey(const Context& ctx, std::string_view idempotency_key) = 0;
  // The ledger's status of the job when it knows it, else the job's own.
  virtual std::string JobState(const Context& ctx, std::string_view job_id) = 0;
  // The IDs of the jobs created; none, and no error, when the key was
  // printed or queued before.
  virtual Result<std::vector<std::string>> Submit(const Context& ctx, const ReceiptSubmitRequest& request) = 0;
};

// The till's receipt spooler as the manager's submitter.
class SpoolerSubmitter final : public FailoverSubmitter {
 public:
  // The spooler must outlive this adapter.
  explicit SpoolerSubmitter(ReceiptSpooler& spooler) : spooler_(spooler) {}

  CancelOutcome CancelUnsubmitted(const Context& ctx, std::string_view job_id, std::string_view reason) override {
    return spooler_.CancelUnsubmitted(ctx, job_id, reason);
  }
  Result<ReceiptJob> JobByKey(const Context& ctx, std::string_view idempotency_key) override {
    return spooler_.JobByKey(ctx, idempotency_key);
  }
  std::string JobState(const Context& ctx, std::string_view job_id) override { return spooler_.JobState(ctx, job_id); }
  Result<std::vector<std::string>> Submit(const Context& ctx, const ReceiptSubmitRequest& request) override {
    return spooler_.Submit(ctx, request);
  }

 private:
  ReceiptSpooler& spooler_;
};

}  // namespace qb::print::failover
