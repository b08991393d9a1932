/*
 * Fixed texts held as inline constexpr views over string literals, so the files that include them
 * share one definition and a view stays valid for the whole run. A comparison with one of them
 * goes by its characters, so a copy of the wording typed out elsewhere stops matching once the
 * text here is edited.
 */
#pragma once

#include <string_view>

// The duties screen's messages that more than one place sets or tests.
namespace qb::duties {

// Statuses a duty's row is judged by (DutyAssignment::DisplayStatus).
inline constexpr std::string_view kScheduledNow = "Scheduled now";
inline constexpr std::string_view kUpcoming = "Upcoming";
inline constexpr std::string_view kEnded = "Ended";
inline constexpr std::string_view kReplaced = "Replaced / unavailable";

inline constexpr std::string_view kNoClient = "Sign in to load duty supervisors.";
// Spelled with a typographic apostrophe, as are kTasksFailed and kActionFailed; a search or
// comparison with the plain one does not match.
inline constexpr std::string_view kLoadFailed =
    "Couldn’t load duty supervisors. Check your connection or ask a manager for roster access, then refresh.";
inline constexpr std::string_view kTasksFailed = "Couldn’t load handover tasks. Try again before handing over work.";
inline constexpr std::string_view kSelectionChanged =
    "Some selected tasks are no longer eligible. Review the updated task list before saving.";
// Tells the user the notes are kept, so a path that sets it has to leave the typed notes alone;
// kSessionRenewed makes the same promise.
inline constexpr std::string_view kActionFailed =
    "Couldn’t update the duty. Your notes are kept. Refresh coverage and try again.";
inline constexpr std::string_view kDutyUpdated = "Duty updated. Review the current holder and handover.";
inline constexpr std::string_view kSessionRenewed =
    "Your staff session refreshed. Your notes are kept. Review coverage and save again.";
inline constexpr std::string_view kDutyChanged = "This duty changed. Return to the duty list and review coverage.";
inline constexpr std::string_view kDutyEnded = "This duty ended. Refresh coverage before making changes.";
inline constexpr std::string_view kNotesMissing = "Add a reason or handover note.";
inline constexpr std::string_view kNoticeScheduled = "You have a scheduled duty. Review your scope, expiry and handover.";
inline constexpr std::string_view kNoticeChanged =
    "Your duty coverage is unconfirmed or changed. Refresh coverage and review any handover work.";

// The back-office pages the screen links to, after the store's segment.
inline constexpr std::string_view kSetupPath = "/scheduling/duties";
// Begins with a slash, so the segment before it must not end in one.
inline constexpr std::string_view kStockCountPath = "/inventory/stock-counts/new";

}  // namespace qb::duties
