#pragma once

// What the print pipeline needs of the cloud link; the link implements
// these, and the pipeline never includes the link itself.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/print/ledger/print_activity.h"

namespace qb::print {

// The printer that serves a station in a role ("ticket" or "receipt"); empty
// when the station has none.
class StationPrinterResolver {
 public:
  virtual ~StationPrinterResolver() = default;
  virtual std::string FindPrinterForStation(std::string_view station_id, std::string_view role) = 0;
};

// Sends one job status to the backend; a failure is not retried.
class JobStatusReporter {
 public:
  virtual ~JobStatusReporter() = default;
  virtual Status SendJobStatus(const Context& ctx, std::string_view job_id, std::string_view status,
                               std::string_view error_text, int attempts) = 0;
};

// Tells the backend that this till holds one of its jobs, so that it is not
// sent again; a failure is not retried (an unacknowledged job comes again).
class JobAcknowledger {
 public:
  virtual ~JobAcknowledger() = default;
  virtual Status SendJobAck(const Context& ctx, std::string_view job_id) = 0;
};

// Tells the backend how a failover of its job ended: action "printed",
// "failed" or "dismissed".
class FailoverReporter {
 public:
  virtual ~FailoverReporter() = default;
  virtual Status SendFailoverResult(const Context& ctx, std::string_view job_id, std::string_view action,
                                    std::string_view error_text) = 0;
};

// The print activity rows the link uploads, and its acknowledgements; the
// ledger offers them.
class ActivityReports {
 public:
  virtual ~ActivityReports() = default;
  // Up to 200 rows to upload for this paired store and device, oldest change first.
  virtual Result<std::vector<PrintActivity>> Pending(const Context& ctx, std::string_view store_id,
                                                     std::string_view device_id) = 0;
  // The backend holds the row at `revision`.
  virtual Status Acknowledge(const Context& ctx, std::string_view job_id, std::int64_t revision) = 0;
};

}  // namespace qb::print
