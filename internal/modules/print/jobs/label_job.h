#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/labels/label_payload.h"

namespace qb::print {

// The state of a label job.
using JobStatus = std::string;
inline constexpr std::string_view kJobPending = "pending";
inline constexpr std::string_view kJobRendering = "rendering";
inline constexpr std::string_view kJobPrinting = "printing";
inline constexpr std::string_view kJobRetrying = "retrying";
inline constexpr std::string_view kJobPrinted = "printed";
inline constexpr std::string_view kJobFailed = "failed";
inline constexpr std::string_view kJobSkipped = "skipped";
inline constexpr std::string_view kJobVoided = "voided";
// Owned by the print activity ledger; status updates never overwrite them.
inline constexpr std::string_view kJobHeld = "held";
inline constexpr std::string_view kJobCancelled = "cancelled";
inline constexpr std::string_view kJobUnconfirmed = "unconfirmed";

// One label print job: every copy of one label, sent to the printer as a
// single submission.
struct PrintJob {
  std::string ID{};  // a ULID; made by Save when empty
  std::string IdempotencyKey{};
  std::string PrinterID{};  // local printer ID
  JobStatus Status{};
  LabelPayload Payload{};
  qb::print::LabelSpec LabelSpec{};
  int Copies = 1;
  std::vector<std::uint8_t> RenderedImage{};  // the PNG of one label; empty until rendered
  int Attempts = 0;
  int MaxRetries = 0;
  std::optional<std::chrono::system_clock::time_point> NextRetryAt{};
  std::optional<std::string> LastError{};
  std::chrono::system_clock::time_point CreatedAt{};
  std::chrono::system_clock::time_point UpdatedAt{};
  std::optional<std::string> BatchID{};
  std::optional<std::string> ItemType{};  // "product", "material" or "manual"
  std::optional<std::string> ItemPublicID{};
  std::optional<std::string> PrintDate{};  // the date stamp printed on the label
  std::optional<std::chrono::system_clock::time_point> VoidedAt{};
  std::optional<std::string> VoidReason{};
  int VoidedCopies = 0;
};

}  // namespace qb::print
