/*
 * Fixed wording for staff, held as inline constexpr pointers to literals, so sources that include
 * it share one definition and nothing is allocated or freed. The texts keep apart a request that
 * was not sent, one whose outcome is unknown and one confirmed but not saved. Staff act on that
 * difference, so the text shown must match how far the checkout got.
 */
#pragma once

// What a scan checkout says on screen.
namespace qb::payment_panel::scan_texts {

// States the bare fact; kUnreadable opens with the same sentence and adds the next step, so reword
// both together.
inline constexpr const char* kSavedUnreadable = "Saved checkout could not be read.";
inline constexpr const char* kUnreadable = "Saved checkout could not be read. Retry or go back to keep it pending.";
// True only if the save fails before the request goes out.
inline constexpr const char* kRecoveryNotSaved = "Could not save checkout recovery. No payment request was sent.";
inline constexpr const char* kKeptPending = "Checkout is saved. Reconnect and retry, or go back to keep it pending.";
// The outcome is unknown, so staff are told to repeat the same request, not start another.
inline constexpr const char* kNotConfirmed = "Could not confirm checkout. Reconnect and retry the same request.";
inline constexpr const char* kScopeChanged =
    "Cashier or store changed. Return to the original session to recover checkout.";
// Unlike kRecoveryNotSaved, the checkout went through here, and no saved copy backs the open
// screen.
inline constexpr const char* kConfirmedNotSaved =
    "Checkout confirmed, but recovery could not be saved. Keep this screen open.";
inline constexpr const char* kNotCleared = "Could not clear checkout recovery. Retry opening the receipt.";
inline constexpr const char* kCollectRefused = "Choose a method and enter an amount within the remaining balance.";
inline constexpr const char* kCollectNotSaved = "Could not save collection recovery. No request was sent.";
inline constexpr const char* kReceiptFailed = "Receipt printing failed. Use Reprint to try again.";
inline constexpr const char* kStationFailed = "Station printing failed. Use Reprint to try again.";

// The scan checkout screen's own.
inline constexpr const char* kUnsentKept = "Checkout is saved. Use Back to leave it pending, or retry.";
inline constexpr const char* kBadRefundReference = "Invalid till refund reference";
// The dash here and the ellipsis in kConfirming are not ASCII, so the file's encoding and the
// screen font must carry them.
inline constexpr const char* kOffline = "Offline — payment is unconfirmed. Reconnect to continue.";
inline constexpr const char* kWaitingReview = "Waiting for customer review";
inline constexpr const char* kInviteSent = "Request sent. Customer must review and approve on their phone.";
inline constexpr const char* kConfirming = "Confirming payment…";
inline constexpr const char* kCheckedIn = "Customer checked in. They can approve credit on their phone, or pay here.";
inline constexpr const char* kCollectTitle = "Collect payment at the till";
inline constexpr const char* kCollectHint = "Choose how the customer paid, then enter the amount received.";
inline constexpr const char* kNoMethods =
    "Payment methods are unavailable. Refresh to load them before recording money received.";
inline constexpr const char* kReversing = "Returning credit. Keep checkout open until confirmed.";
// Adjacent literals join with nothing between them, so the space ending the first piece keeps
// "this button" apart.
inline constexpr const char* kEnded =
    "This scan checkout has ended. Continue at the till to take a new payment; no payment will be recorded by this "
    "button.";

}  // namespace qb::payment_panel::scan_texts
