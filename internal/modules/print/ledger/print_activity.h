#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "internal/modules/print/receipt/receipt_payload.h"

namespace qb::print {

// One row of the print activity ledger as read. Its JSON form (ToJSON) is the
// form the cloud link uploads.
struct PrintActivity {
  std::string JobID;
  std::string Queue;  // "label", "receipt", "external" or "expectation"
  qb::print::Attribution Attribution;
  std::string Kind;
  int Copies = 0;
  std::string OrderID;
  std::string StationID;
  std::string PrinterID;    // the local ID when the stored ID names a known printer
  std::string PrinterName;  // that printer's name, else empty
  std::string Status;
  int Attempts = 0;
  std::string Reason;  // at most 1000 characters
  std::string OSRef;
  std::string PrinterAddress;  // not in the JSON form
  std::string CompletionSource;
  bool SubmissionConfirmed = false;
  std::chrono::system_clock::time_point CreatedAt;
  std::chrono::system_clock::time_point UpdatedAt;
  std::int64_t Revision = 0;
  std::optional<std::chrono::system_clock::time_point> ReviewedUntil;  // not in the JSON form

  friend bool operator==(const PrintActivity&, const PrintActivity&) = default;
};

// {"job_id":…,"queue":…,"attribution":{…},…,"revision":…}, times in RFC 3339.
std::string ToJSON(const PrintActivity& row);
// The rows as a JSON array.
std::string ToJSON(std::span<const PrintActivity> rows);

}  // namespace qb::print
