#pragma once

// What the scan checkout screen shows for the state its session is in. The
// screen takes clicks only on the controls shown, so a button acts only in
// the state that allows it.

#include <cstddef>
#include <vector>

#include "internal/modules/checkout/pos_pay/pos_pay_records.h"
#include "internal/modules/checkout/reference/payment_method.h"
#include "internal/ui/panels/payment/app_payment.h"

namespace qb::payment_panel {

// Whether money taken at the till for a scan checkout may be recorded under
// the method: active, confirmed at once, and cash, card or bank transfer.
bool TillCollectable(const checkout::PaymentMethod& method);

// The rows and controls the screen shows now; taken once before the clicks
// are handled and again before drawing.
struct AppPaymentView {
  const checkout::PosPaySession* session = nullptr;  // none before the mint answers
  bool busy = false;               // a job runs: every control but "Save and leave" is off
  bool qr = false;                 // the QR block
  bool checkoutCode = false;       // the short code, while the QR image is not ready
  bool waitingReview = false;      // no customer yet
  bool rewardsControls = false;    // the phone field and the rewards lookup
  bool rewards = false;            // the lookup made for the number now in the field
  bool invite = false;             // the approval request
  bool inviteSent = false;
  bool confirming = false;
  bool collection = false;         // the figures and the till collection
  bool checkedIn = false;
  std::vector<std::size_t> methods;  // the wizard's methods a collection may use, by index
  bool retryCollection = false;    // a collection is recorded: the button repeats it
  bool collect = false;            // the collect button
  bool amountEnabled = false;
  bool reversing = false;
  std::vector<checkout::PosPayTillRefund> refunds;  // still to be returned at the till
  bool ended = false;              // voided or reversed
  bool cancel = false;
  bool returnToCheckout = false;   // nothing reached the backend yet
};

}  // namespace qb::payment_panel
