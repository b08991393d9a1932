/*
 * Holds the fixed sentences a scan checkout shows, as compile-time constants that headers can
 * share without duplicate definitions. Several of them state how far a checkout got, so each fits
 * only the point of failure it describes.
 */
#pragma once

// What a scan checkout says on screen.
namespace qb::checkout_panel::scan_texts {

inline constexpr const char* kSavedUnreadable = "Saved checkout could not be read.";
// Begins with the same sentence as kSavedUnreadable and adds the ways on, so a change of wording
// belongs in both.
inline constexpr const char* kUnreadable = "Saved checkout could not be read. Retry or go back to keep it pending.";
// True only when the save failed before the request went out; shown after a send, it would mislead
// staff.
inline constexpr const char* kRecoveryNotSaved = "Could not save checkout recovery. No payment request was sent.";
inline constexpr const char* kKeptPending = "Checkout is saved. Reconnect and retry, or go back to keep it pending.";
inline constexpr const char* kNotConfirmed = "Could not confirm checkout. Reconnect and retry the same request.";
inline constexpr const char* kScopeChanged =
    "Cashier or store changed. Return to the original session to recover checkout.";
// The reverse order of kRecoveryNotSaved: here the checkout already stands and the save after it
// failed.
inline constexpr const char* kConfirmedNotSaved =
    "Checkout confirmed, but recovery could not be saved. Keep this screen open.";
inline constexpr const char* kNotCleared = "Could not clear checkout recovery. Retry opening the receipt.";
inline constexpr const char* kCollectRefused = "Choose a method and enter an amount within the remaining balance.";
inline constexpr const char* kCollectNotSaved = "Could not save collection recovery. No request was sent.";
inline constexpr const char* kReceiptFailed = "Receipt printing failed. Use Reprint to try again.";
inline constexpr const char* kStationFailed = "Station printing failed. Use Reprint to try again.";

}  // namespace qb::checkout_panel::scan_texts
