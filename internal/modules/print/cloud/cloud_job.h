#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

// Print jobs the backend pushes to this till (customer receipts, station
// tickets, amendments that cancel a ticket, test pages) and its failover
// orders. Every receiver reads jobs with ParseCloudJob.
namespace qb::print {

// A backend print job; a value that receivers copy. Fields stand in the order
// of their JSON keys (ToJSON).
struct CloudJob {
  std::string ID;
  std::string Kind;  // "customer_receipt", "station_ticket", "amendment", "test_print"
  std::string Payload;  // raw JSON text as it came; omitted from ToJSON when empty
  std::string PayloadFormat;  // "dresk_station_ticket_v1", "dresk_amendment_v1" or a receipt document
  std::string Status;
  int Attempts = 0;
  std::string PrinterID;
  std::string StationID;
  std::string StationName;
  std::string OrderNumber;
  std::string IdempotencyKey;
  std::string OriginDeviceID;
  std::string FailoverState;
  std::string FailoverReason;
  std::string CreatedAt;

  // The job's idempotency key on this till: IdempotencyKey when it is not
  // blank, else "cloud-" and the ID.
  std::string LocalKey() const;

  friend bool operator==(const CloudJob&, const CloudJob&) = default;
};

// A failover the backend ordered for a station ticket this till relayed.
struct CloudFailover {
  CloudJob Job;
  std::string Mode;
  std::string Reason;

  friend bool operator==(const CloudFailover&, const CloudFailover&) = default;
};

// Reads one job of the wire form. Identifiers, quantities and counts may come
// as JSON strings or numbers; a number keeps its literal text. Fails with
// "empty job", "parse job: <cause>" or "job has no id".
[[nodiscard]] Result<CloudJob> ParseCloudJob(std::string_view data);

// The job in its wire form, compact. Fails when Payload holds no JSON value.
[[nodiscard]] Result<std::string> ToJSON(const CloudJob& job);

}  // namespace qb::print
