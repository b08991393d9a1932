#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/receipt/receipt_payload.h"

namespace qb::print {

// Where a receipt job stands. The spooler writes queued, rendering, printing,
// retrying, printed, failed and skipped; the offline receipt sync writes
// synced; the ledger writes held, retrying, cancelled, failed and unconfirmed.
using ReceiptJobStatus = std::string;

inline constexpr std::string_view kReceiptQueued = "queued";
inline constexpr std::string_view kReceiptRendering = "rendering";
inline constexpr std::string_view kReceiptPrinting = "printing";
inline constexpr std::string_view kReceiptRetrying = "retrying";
inline constexpr std::string_view kReceiptPrinted = "printed";
inline constexpr std::string_view kReceiptFailed = "failed";
inline constexpr std::string_view kReceiptSkipped = "skipped";
inline constexpr std::string_view kReceiptSynced = "synced";
inline constexpr std::string_view kReceiptHeld = "held";
inline constexpr std::string_view kReceiptCancelled = "cancelled";
inline constexpr std::string_view kReceiptUnconfirmed = "unconfirmed";

// True for statuses a job never leaves by printing again (printed, failed,
// skipped, synced, cancelled, unconfirmed): its rendered image is no longer
// needed.
bool IsFinalReceiptStatus(std::string_view status);

// One receipt job: one copy of one receipt-printer document, with its progress.
struct ReceiptJob {
  using Time = std::chrono::system_clock::time_point;

  std::string ID;
  std::string IdempotencyKey;
  std::string PrinterID;  // local or backend ID; empty lets the spooler choose
  std::string StationID;
  ReceiptJobStatus Status;
  ReceiptPayload Payload;
  std::vector<std::uint8_t> RenderedImage;  // the PNG, until the job is final
  int Attempts = 0;
  int MaxRetries = 0;
  std::optional<Time> NextRetryAt;
  std::optional<std::string> LastError;
  std::optional<Time> SyncedAt;
  int SyncAttempts = 0;
  std::string Source;
  Time CreatedAt;
  Time UpdatedAt;
};

// The receipts printed here for the local API whose upload was given up.
struct GivenUpUploads {
  std::int64_t Count = 0;
  std::string LastError;  // of the newest of them; empty for none
};

}  // namespace qb::print
