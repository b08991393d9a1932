#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/modules/print/receipt/receipt_payload.h"

// A station ticket taken over by this till when the till hosting the station
// did not confirm it; also the payload of "print.failover.changed".
namespace qb::print {

// What raises a failover.
struct FailoverRequest {
  std::string JobID;  // backend print-job ID; empty while the backend does not know the ticket
  std::string IdempotencyKey;
  std::string StationID;
  std::string StationName;
  std::string OrderNumber;
  std::string HostName;  // the till that did not confirm
  std::string Reason;
  std::string Mode;  // "auto" or "prompt"
  ReceiptPayload Payload;  // the ticket to print again here
};

struct FailoverItem : FailoverRequest {
  std::string ID;  // "job:" and the job ID, or "local:" and the idempotency key
  std::string State;  // "pending", "printing", "printed", "failed", "dismissed"
  std::string Error;
  std::chrono::system_clock::time_point CreatedAt;
  std::chrono::system_clock::time_point UpdatedAt;
  bool PrinterProblem = false;  // the copy is stuck on this till's printer

  // What staff read about why the ticket came to this till.
  std::string ReasonText() const;
};

// The staff text of a failover reason code. The host name stands in the text
// as given; a blank one reads "The station's till".
std::string FailoverReasonText(std::string_view reason, std::string_view host_name);

}  // namespace qb::print
