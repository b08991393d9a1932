// The customer check-in QR's state machine: a live scan checkout is kept for
// the basket on the customer and payment steps; when the cashier changes
// course it is hidden and settled in the background (an untouched session's
// cancel deferred in its record, an engaged one cancelled), and a session
// with money moving is brought to the scan screen.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"
#include "internal/ui/panels/payment/app_payment.h"
#include "internal/ui/panels/payment/app_payment_texts.h"
#include "internal/ui/panels/payment/customer_qr_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"

namespace qb::payment_panel {

namespace {

bool StatusIs(const std::optional<checkout::PosPaySession>& session, std::initializer_list<std::string_view> any) {
  return session && std::find(any.begin(), any.end(), session->Status) != any.end();
}

bool ActiveSession(const std::optional<checkout::PosPaySession>& session) {
  return session && hasPaymentActivity(*session);
}

}  // namespace

bool AppPayment::untouched() const {
  if (!record_ || !record_->CollectionKey.empty() || ActiveSession(session_)) return false;
  if (record_->CancelPending || record_->SessionID.empty()) return true;
  return session_ && session_->Status == "open" && !session_->CustomerName && session_->InvitationStatus.empty();
}

bool AppPayment::customerRecognised() const {
  return !hidden && !onCancelled_ && StatusIs(session_, {"attached"}) && session_->CustomerName;
}

bool AppPayment::shouldPollCustomerQR(clock::SteadyTime now) const {
  return !hidden && !onCancelled_ && refreshDue(now);
}

bool PaymentWizard::qrAllowed() const {
  const std::shared_ptr<checkout::PosPayService> posPay = module_->PosPay();
  if (!posPay) return false;
  const CapabilityCache::Answer answer = shared_->capability.lookup(posPay->StoreID());
  return !answer.known || answer.enabled;
}

void PaymentWizard::tickCustomerQR() {
  if (!appPay_) {
    const bool onQRStep = step_ == kCustomerStep || step_ == kPaymentStep;
    if (!couponBusy_ && !showCreateForm_ && !skipCustomerQR_ && qrAllowed() && module_->IsOnline() && onQRStep) {
      startAppPayment();
    }
    return;
  }
  AppPayment& scan = *appPay_;
  scan.receive();
  if (appPay_.get() != &scan) return;
  const std::optional<checkout::PosPayRecovery>& record = scan.record_;
  const bool collecting = record && !record->CollectionKey.empty();
  const bool active = ActiveSession(scan.session_);
  const auto clearSkip = [this] { skipCustomerQR_ = false; };

  // A resumed session, once its state is known: a deferred cancel is
  // finished and a stale session replaced before a fresh QR; a checked-in
  // customer is shown; money moving is left to the rules below.
  if (scan.recoverOptional && !scan.busy_ && scan.err.empty() && scan.session_) {
    scan.recoverOptional = false;
    if (record && record->CancelPending && !collecting && !active) {
      if (!scan.onCancelled_) scan.onCancelled_ = clearSkip;
    } else if (scan.session_->Status == "attached") {
      scan.hidden = false;
      skipCustomerQR_ = false;
    } else if (!collecting && !active) {
      if (!scan.onCancelled_) scan.onCancelled_ = clearSkip;
    }
  }
  if (collecting || active) scan.hidden = false;
  const bool untouched = scan.untouched();

  // A failure of a session nobody paid into hides the QR; staff go on by phone.
  if (!scan.err.empty() && !collecting && !active) {
    if (!scan.hidden) {
      logger_.Info("scan optional UI suppressed", {{"reason", std::string("request_failed")}, {"automatic_retry", false}});
    }
    scan.hidden = true;
    skipCustomerQR_ = true;
    if (step_ == kScanStep) step_ = kCustomerStep;
    if (scan.ordinarySubmit_ && !untouched) payErrors_ = {qr_texts::kNotVerified};
  }

  // A deferred cancel is sent once the till is online and nothing is in flight.
  if (record && record->CancelPending && !scan.onCancelled_ && !scan.busy_ && scan.err.empty() &&
      (scan.session_ || record->SessionID.empty()) && !collecting) {
    if (module_->IsOnline() && !active) scan.onCancelled_ = [] {};
  }

  if (scan.onCancelled_) {
    if (scan.busy_) {
      // An answer still to come settles nothing the cashier must wait for.
      if (!scan.cancelling_ && untouched) {
        releaseCustomerQR(scan);
        return;
      }
    } else {
      if (!scan.session_ && (!record || record->SessionID.empty())) {
        if (Status cleared = scan.clearUnexposed(); !cleared) {
          scan.err = scan_texts::kKeptPending;
        } else {
          finishCustomerQR(scan);
        }
        return;
      }
      if (StatusIs(scan.session_, {"voided", "reversed"})) {
        if (!module_->ClearPosPay(qb::Context::Background(), record->StoreID, record->ActorID)) {
          scan.err = qr_texts::kNotCleared;
        } else {
          finishCustomerQR(scan);
        }
        return;
      }
      if (StatusIs(scan.session_, {"reversing"})) {
        // The cashier watches the credit come back.
        step_ = kScanStep;
        return;
      }
      if (untouched) {
        const bool failedBefore = !scan.err.empty();
        releaseCustomerQR(scan);
        if (appPay_.get() != &scan || failedBefore || !module_->IsOnline()) return;
        scan.onCancelled_ = [] {};
      } else if (!scan.err.empty()) {
        return;  // until a retry
      }
      scan.cancelForFlowChange();
      return;
    }
  }

  if (StatusIs(scan.session_, {"attached"}) && !scan.hidden && step_ == kPaymentStep) step_ = kScanStep;
  if (StatusIs(scan.session_, {"reversing", "authorized", "authorizing", "cash_handoff"})) {
    scan.hidden = false;
    step_ = kScanStep;
  }
}

void PaymentWizard::withoutCustomerQR(const Action& action) {
  if (appPay_) {
    AppPayment& scan = *appPay_;
    scan.hidden = true;
    scan.recoverOptional = false;
    skipCustomerQR_ = true;
    resolveCustomerQR([] {});
  }
  action();
}

void PaymentWizard::restartCustomerQR(const Action& action) {
  if (!appPay_) {
    skipCustomerQR_ = false;
    action();
    return;
  }
  qrWanted_ = true;
  withoutCustomerQR(action);
}

void PaymentWizard::resolveCustomerQR(Action action) {
  if (!appPay_) {
    action();
    return;
  }
  AppPayment& scan = *appPay_;
  if (!scan.err.empty()) {
    skipCustomerQR_ = true;
    scan.err.clear();
  }
  scan.onCancelled_ = std::move(action);
  tickCustomerQR();
}

void PaymentWizard::detachForeignScan(const std::string& storeID, const std::string& actorID) {
  if (!appPay_ || !appPay_->record_) return;
  const checkout::PosPayRecovery& record = *appPay_->record_;
  if (record.StoreID == storeID && record.ActorID == actorID) return;
  appPay_->closeUpdates();
  dropAppPay(false);
  skipCustomerQR_ = false;
  logger_.Info("scan scope changed", {{"store_id", storeID}});
}

void PaymentWizard::finishCustomerQR(AppPayment& scan) {
  const Action then = std::exchange(scan.onCancelled_, nullptr);
  scan.closeUpdates();
  dropAppPay(false);
  if (then) then();
  if (qrWanted_) {
    skipCustomerQR_ = false;
    qrWanted_ = false;
    invalidate();
  }
}

void PaymentWizard::releaseCustomerQR(AppPayment& scan) {
  if (!scan.record_->CancelPending) {
    checkout::PosPayRecovery copy = *scan.record_;
    copy.CancelPending = true;
    if (Status saved = module_->SavePosPay(qb::Context::Background(), copy); !saved) {
      logger_.Warn("scan cancel deferral not saved", {{"error", saved.error()}});
    }
    scan.record_ = std::move(copy);
  }
  logger_.Info("scan cancel deferred",
               {{"online", module_->IsOnline()}, {"in_flight", scan.busy_}, {"ordinary_submit", scan.ordinarySubmit_}});
  const Action then = std::exchange(scan.onCancelled_, nullptr);
  scan.hidden = true;
  scan.ordinarySubmit_ = false;
  skipCustomerQR_ = true;
  if (then) then();
}

}  // namespace qb::payment_panel
