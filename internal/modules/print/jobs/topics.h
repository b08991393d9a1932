/*
 * Binds each topic name to its payload type, so that code using a topic constant gets the matching
 * record at compile time. The records own their strings, so an event does not depend on the job it
 * was filled from. The constants are inline, which lets many source files include them and share
 * one object for each.
 */
#pragma once

// The topics the receipt and label spoolers publish, with their payloads.

#include <chrono>
#include <string>

#include "internal/events/topic.h"

namespace qb::print {

// The payload of every "receipt.job." topic, published by value.
struct ReceiptJobEvent {
  std::string JobID;
  std::string IdempotencyKey;
  std::string PrinterID;
  std::string StationID;
  // Plain text, so the compiler cannot check it against the topic it is published under.
  std::string Status;
  int Attempts = 0;
  std::string Error;
  std::string Source;
  std::string StationName;
  std::string OrderNumber;  // the order number, else the order ID, untrimmed
  bool IsStationTicket = false;
  bool IsCancelTicket = false;
  // Left unset, this is the clock's epoch and not the current time.
  std::chrono::system_clock::time_point CreatedAt;
};

// The payload of every "print.job." topic.
struct PrintJobEvent {
  std::string JobID{};
  std::string IdempotencyKey{};
  std::string PrinterID{};
  std::string Status{};  // the status announced
  int Attempts = 0;
  std::string Error{};  // empty when there is none
};

// The receipt and label lists run in parallel, apart from one topic in each.
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobSubmitted{"receipt.job.submitted"};
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobRendering{"receipt.job.rendering"};
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobPrinting{"receipt.job.printing"};
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobRetrying{"receipt.job.retrying"};
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobPrinted{"receipt.job.printed"};
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobSkipped{"receipt.job.skipped"};
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobFailed{"receipt.job.failed"};
// Has no counterpart among the label topics.
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobSynced{"receipt.job.synced"};
inline constexpr events::Topic<ReceiptJobEvent> kReceiptJobUnknown{"receipt.job.unknown"};

inline constexpr events::Topic<PrintJobEvent> kPrintJobSubmitted{"print.job.submitted"};
inline constexpr events::Topic<PrintJobEvent> kPrintJobRendering{"print.job.rendering"};
inline constexpr events::Topic<PrintJobEvent> kPrintJobPrinting{"print.job.printing"};
inline constexpr events::Topic<PrintJobEvent> kPrintJobRetrying{"print.job.retrying"};
inline constexpr events::Topic<PrintJobEvent> kPrintJobPrinted{"print.job.printed"};
inline constexpr events::Topic<PrintJobEvent> kPrintJobSkipped{"print.job.skipped"};
inline constexpr events::Topic<PrintJobEvent> kPrintJobFailed{"print.job.failed"};
// Has no counterpart among the receipt topics.
inline constexpr events::Topic<PrintJobEvent> kPrintJobVoided{"print.job.voided"};
inline constexpr events::Topic<PrintJobEvent> kPrintJobUnknown{"print.job.unknown"};

}  // namespace qb::print
