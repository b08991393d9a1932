// The wizard's switchboard: every control of every step, polled once a
// frame in a fixed order; the choices that move the wizard end the frame's
// input.
#include <algorithm>
#include <utility>

#include "internal/ui/panels/payment/payment_wizard.h"

namespace qb::payment_panel {

void PaymentWizard::handleEvents(toolkit::Context& ctx) {
  if (step_ == kCustomerStep && appPay_ && appPay_->customerRecognised() && appPay_->continuePayment_.Clicked(ctx)) {
    step_ = kScanStep;
    invalidate();
    return;
  }
  // The scan screen takes its own input.
  if (step_ == kScanStep) return;
  // Nothing is taken while the session shown is being resolved.
  if (appPay_ && !appPay_->hidden && appPay_->onCancelled_) return;
  bool advance = false;
  {
    std::lock_guard lock(shared_->mu);
    advance = std::exchange(shared_->pendingAdvanceToPayment, false);
  }
  if (advance) {
    showCreateForm_ = false;
    advanceToPayment();
  }
  followCartTotal();
  if (handleCustomerEvents(ctx)) return;
  if (handlePaymentEvents(ctx)) return;
  handleConfirmEvents(ctx);
}

bool PaymentWizard::handleCustomerEvents(toolkit::Context& ctx) {
  if (!customerField_.Editor.Events(ctx).empty()) {
    {
      std::lock_guard lock(shared_->mu);
      shared_->selectedCustomer.reset();
    }
    triggerCustomerSearch(customerField_.Text());
  }

  std::vector<checkout::CustomerResult> results;
  std::vector<std::shared_ptr<toolkit::Clickable>> buttons;
  {
    std::lock_guard lock(shared_->mu);
    results = shared_->customerResults;
    buttons = shared_->customerBtns;
  }
  for (std::size_t i = 0; i < std::min(results.size(), buttons.size()); ++i) {
    if (!buttons[i]->Clicked(ctx)) continue;
    withoutCustomerQR([&] { chooseCustomer(results[i]); });
    return true;
  }
  if (anonBtn_.Clicked(ctx)) {
    withoutCustomerQR([&] { chooseAnonymous(); });
    return true;
  }
  if (changeCustomerBtn_.Clicked(ctx)) {
    restartCustomerQR([&] { changeCustomer(); });
    return true;
  }
  if (customerBackBtn_.Clicked(ctx)) {
    if (showCreateForm_) {
      showCreateForm_ = false;
      std::lock_guard lock(shared_->mu);
      shared_->createError.clear();
    } else {
      Cancel();
    }
  }
  if (showCreateBtn_.Clicked(ctx)) {
    withoutCustomerQR([&] { openCreateForm(); });
    return true;
  }
  if (createSubmitBtn_.Clicked(ctx)) {
    bool creating = false;
    {
      std::lock_guard lock(shared_->mu);
      creating = shared_->createLoading;
    }
    if (!creating) pressCreate();
  }
  return false;
}

bool PaymentWizard::handlePaymentEvents(toolkit::Context& ctx) {
  if (channelEditBtn_.Clicked(ctx)) showChannelPicker_ = !showChannelPicker_;
  for (std::size_t i = 0; i < channelBtns_.size(); ++i) {
    if (!channelBtns_[i]->Clicked(ctx)) continue;
    withoutCustomerQR([&] { chooseChannel(i); });
    return true;
  }
  if (payBackBtn_.Clicked(ctx)) {
    step_ = kCustomerStep;
    invalidate();
  }
  if (couponApplyBtn_.Clicked(ctx)) {
    withoutCustomerQR([&] { handleCouponApply(); });
    return true;
  }
  if (couponClearBtn_.Clicked(ctx)) {
    withoutCustomerQR([&] { removeCoupon(); });
    return true;
  }
  for (const std::unique_ptr<components::TextField>& field : methodFields_) {
    if (!field->Editor.Events(ctx).empty()) syncPaymentAmounts();
  }
  for (std::size_t i = 0; i < useRemainingBtns_.size(); ++i) {
    if (useRemainingBtns_[i]->Clicked(ctx) && paymentState_) useRemaining(i);
  }
  if (signInAgainBtn_.Clicked(ctx) && offersSignInAgain()) {
    // Back on the register after the sign-in, the sale goes again by Place Order.
    payErrors_.clear();
    paySignInRefused_ = false;
    invalidate();
    signInAgain_();
    return true;
  }
  if (placeOrderBtn_.Clicked(ctx) && !payLoading_) {
    if (appPay_) appPay_->ordinarySubmit_ = true;
    // Runs on a later frame once the session is resolved: nothing of this one.
    resolveCustomerQR([this] {
      skipCustomerQR_ = true;
      submitOrder();
    });
  }
  return false;
}

void PaymentWizard::handleConfirmEvents(toolkit::Context& ctx) {
  if (newOrderBtn_.Clicked(ctx)) startNewOrder();
  // No busy state: every press is one more reprint.
  if (reprintBtn_.Clicked(ctx) && orderResult_) reprintReceipt();
  if (reprintStationBtn_.Clicked(ctx) && orderResult_) reprintStationTickets();
}

}  // namespace qb::payment_panel
