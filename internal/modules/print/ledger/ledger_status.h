#pragma once

#include <string_view>

// The ledger's statuses, queues and the reasons it stores, with the groups of
// statuses its rules are written in.
namespace qb::print::ledger {

inline constexpr std::string_view kQueueLabel = "label";
inline constexpr std::string_view kQueueReceipt = "receipt";
inline constexpr std::string_view kQueueExternal = "external";
inline constexpr std::string_view kQueueExpectation = "expectation";

inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kRendering = "rendering";
inline constexpr std::string_view kPrinting = "printing";
inline constexpr std::string_view kRetrying = "retrying";
inline constexpr std::string_view kHeld = "held";
inline constexpr std::string_view kSubmitting = "submitting";
inline constexpr std::string_view kSubmitted = "submitted";
inline constexpr std::string_view kProcessing = "processing";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kUnconfirmed = "unconfirmed";
inline constexpr std::string_view kExpected = "expected";

inline constexpr std::string_view kKindStationTicket = "station_ticket";
inline constexpr std::string_view kKindStationExpectation = "station_expectation";
inline constexpr std::string_view kSourceLocal = "local";
inline constexpr std::string_view kSourceCloud = "cloud";
inline constexpr std::string_view kCompletionOS = "os";

inline constexpr std::string_view kReasonPaused = "Printer queue paused";
inline constexpr std::string_view kReasonGateOldTicket =
    "Station ticket delayed more than 30 minutes; review before release";
inline constexpr std::string_view kReasonSubmitOldTicket = "Station ticket older than 30 minutes; staff review required";
inline constexpr std::string_view kReasonCancelledByStaff = "Cancelled by staff";
inline constexpr std::string_view kReasonOSCancelled =
    "OS accepted cancellation; paper already printed cannot be recalled";
inline constexpr std::string_view kReasonWaitingCancelled = "Waiting work cancelled by staff";
inline constexpr std::string_view kReasonOSReleased = "Staff released OS-held job";
inline constexpr std::string_view kReasonNoOutput = "Printer unavailable; no output submitted";
inline constexpr std::string_view kReasonRetained = "Printer unavailable; retained in Brenk";
inline constexpr std::string_view kReasonUnsupported = "Direct output unsupported; no job submitted";
inline constexpr std::string_view kReasonUncertain = "Submission outcome is uncertain; review before reprinting";
inline constexpr std::string_view kReasonInterrupted = "Interrupted printing; review before reprinting";
inline constexpr std::string_view kReasonOSHeld = "Old station ticket held in OS queue for review";
inline constexpr std::string_view kReasonNoConfirmation = "No job-level confirmation available";
inline constexpr std::string_view kReasonOSLostJob = "The printer queue no longer shows the job; review before reprinting";
inline constexpr std::string_view kReasonStatusUnreadable =
    "Job status could not be read for 5 minutes; review before reprinting";

// Waiting on this till and not yet handed over: the gate and the submission
// take only these.
bool IsPrintable(std::string_view status);
// Waiting on this till, held included: what staff can cancel here.
bool IsCancellableHere(std::string_view status);
// In the operating system's queue, or on its way there: what the monitor follows.
bool IsFollowed(std::string_view status);
// The states of the operating system's queue the monitor acts on.
bool IsMonitorState(std::string_view state);

// Open rows sort first in the listings. The activity page's index
// (migrations) spells the same list.
inline constexpr std::string_view kOpenStatusesSQL =
    "('held', 'queued', 'retrying', 'submitted', 'processing', 'submitting')";

}  // namespace qb::print::ledger
