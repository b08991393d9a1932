/*
 * Holds the customer QR's wording as constants shared by the state machine, the drawing and the
 * tests. Some tests repeat texts such as kClosing and kSaved as literals, so change both together.
 */
#pragma once

// What the customer check-in QR says on screen.
namespace qb::payment_panel::qr_texts {

inline constexpr const char* kNotVerified =
    "An earlier checkout could not be verified. Reconnect and press Place Order again before taking payment.";
inline constexpr const char* kNotCleared = "Could not finish clearing the saved checkout. Retry.";
// Used while an action waits for the old session to close; without one the text is kUnavailable.
inline constexpr const char* kNotClosed =
    "Could not close the previous QR. Retry to continue, or save and leave. Your basket is preserved.";
inline constexpr const char* kUnavailable =
    "Customer QR unavailable. You can still search by phone. Retry the QR when needed.";
inline constexpr const char* kClosing = "Closing the previous checkout code…";
inline constexpr const char* kSaved = "Checkout saved";
inline constexpr const char* kSavedBody =
    "Your basket is preserved. Resume to confirm or cancel the pending checkout before changing it. You can leave "
    "this page and return later.";

}  // namespace qb::payment_panel::qr_texts
