/*
 * Lets tests read and change a scan checkout's members directly, without going through the wizard.
 * Most accessors return a reference to the live member, so a write through one takes effect at
 * once, and the const ones are for reading only. StageSession combines several of these writes to
 * set up a checkout whose session has already been answered.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "internal/ui/panels/payment/app_payment.h"
#include "internal/ui/panels/payment/payment_wizard.h"

namespace qb::payment_panel {

// Reads and stages the state of the wizard's scan checkout for tests.
struct AppPaymentProbe {
  static std::optional<checkout::PosPayRecovery>& Record(AppPayment& a) { return a.record_; }
  static std::optional<checkout::PosPaySession>& Session(AppPayment& a) { return a.session_; }
  static bool& Busy(AppPayment& a) { return a.busy_; }
  static const std::optional<checkout::PosPayLookup>& Lookup(const AppPayment& a) { return a.lookup_; }
  static bool Shown(const AppPayment& a) { return a.shown_; }
  static bool Persisted(const AppPayment& a) { return a.persisted_; }
  static clock::SteadyTime& LastPoll(AppPayment& a) { return a.lastPoll_; }
  // Dereferences hints_, so it has to be set before a test asks for it.
  static AppPaymentHints& Hints(AppPayment& a) { return *a.hints_; }
  static const toolkit::Texture& QR(const AppPayment& a) { return a.qr_; }
  static bool& QRReady(AppPayment& a) { return a.qrReady_; }
  static const std::string& QRLink(const AppPayment& a) { return a.qrEncodedURL_; }
  static components::Tween& QRReveal(AppPayment& a) { return a.qrReveal_; }
  static const std::string& WatchID(const AppPayment& a) { return a.watchID_; }
  static components::TextField& Amount(AppPayment& a) { return a.amount_; }
  static components::TextField& Phone(AppPayment& a) { return a.phone_; }
  // The same member as Lookup, but writable.
  static std::optional<checkout::PosPayLookup>& StagedLookup(AppPayment& a) { return a.lookup_; }
  static std::string& PhoneValue(AppPayment& a) { return a.phoneValue_; }
  // Hands out onCancelled_, as OnCancelled below does, so a write through either replaces the
  // other's callback.
  static std::function<void()>& Continuation(AppPayment& a) { return a.onCancelled_; }
  // The session as the backend last answered it, its QR code up and fully
  // revealed when it has a link, and no refresh due for a minute from `now`.
  static void StageSession(AppPayment& a, checkout::PosPaySession session, clock::SteadyTime now) {
    // record_ must already hold a value, because writing through an empty optional is undefined.
    a.record_->SessionID = session.ID;
    if (!session.TillURL.empty()) {
      // The link is read before the session is moved from below. A session without a link leaves
      // the current QR code and its reveal untouched.
      a.encodeQR(session.TillURL);
      // Puts the reveal at its end, so the card draws the code without a veil from the first
      // frame.
      a.qrReveal_.Reset(1);
    }
    a.session_ = std::move(session);
    a.lastPoll_ = now;
  }
  static std::int64_t& Method(AppPayment& a) { return a.method_; }
  static std::function<void()>& OnCancelled(AppPayment& a) { return a.onCancelled_; }
  static bool& OrdinarySubmit(AppPayment& a) { return a.ordinarySubmit_; }
  static bool& Cancelling(AppPayment& a) { return a.cancelling_; }
  static const std::string& BrandLogoName(const AppPayment& a) { return a.brandLogoName_; }
  // Encodes a link alone, leaving the session, the poll time and the reveal as the test set them,
  // unless encodeQR itself changes them.
  static void EncodeQR(AppPayment& a, const std::string& link) { a.encodeQR(link); }
};

}  // namespace qb::payment_panel
