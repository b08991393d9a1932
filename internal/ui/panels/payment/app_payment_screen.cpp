// The scan checkout screen's frame: the clicks of the frame before, taken in
// a fixed order and only on the controls the session's state shows, then the
// refresh policy, then the rows.
#include "internal/ui/panels/payment/app_payment_screen.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <string>

#include "internal/modules/checkout/module.h"
#include "internal/ui/panels/payment/app_payment_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"

namespace qb::payment_panel {

using namespace scan_texts;

namespace {

// The screen looks at the refresh policy at least this often.
constexpr clock::Duration kScreenTick = std::chrono::seconds(1);

// Both ends leave the sale unpaid, so the screen then offers to go on with a till payment in place
// of the cancel button.
bool EndedStatus(const std::string& status) { return status == "voided" || status == "reversed"; }

// Statuses the backend moves no further: no automatic refresh.
bool SettledStatus(const std::string& status) {
  return status == "completed" || status == "closed" || EndedStatus(status);
}

// The whole text has to be an integer that fits 64 bits: "12" gives 12, while "pay-x" and "12a"
// give nothing. from_chars reports no failure when it stops early, as at the "a", so the stop
// position is checked too.
std::optional<std::int64_t> WholeNumber(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (failure != std::errc() || stop != end) return std::nullopt;
  return value;
}

bool HasCustomer(const checkout::PosPaySession& session) {
  return session.CustomerName && !session.CustomerName->empty();
}

}  // namespace

bool TillCollectable(const checkout::PaymentMethod& method) {
  const std::string& code = method.Code();
  return method.IsActive && method.IsInstantConfirmation &&
         (code == "cash" || code == "card" || code == "bank_transfer");
}

// Changes nothing. The view points at the session held here, so it must not be used after that
// session is replaced; the refunds are copies, and the methods are indexes into the wizard's list.
AppPaymentView AppPayment::screenView() const {
  AppPaymentView view;
  view.busy = busy_;
  view.returnToCheckout = record_ && !session_ && record_->SessionID.empty();
  if (!session_) return view;
  const checkout::PosPaySession& session = *session_;
  const std::string& status = session.Status;
  view.session = &session;
  const bool open = status == "open";
  if (open || status == "attached") {
    view.qr = open;
    view.checkoutCode = open && !session.ShortCode.empty() && !qrReady_;
    view.waitingReview = !HasCustomer(session);
    view.rewardsControls = open;
    // A lookup counts only for the number it was made for: editing the phone hides the rewards,
    // and the invite with them.
    view.rewards = open && lookup_ && phone_.Text() == phoneValue_;
    view.invite = view.rewards && session.InvitationStatus.empty();
    view.inviteSent = open && !session.InvitationStatus.empty();
  }
  view.confirming = status == "authorizing";
  view.collection = status == "attached" || status == "cash_handoff" || status == "authorized";
  if (view.collection) {
    view.checkedIn = status == "attached";
    // Bounded by both lists, because an index is used on the methods and on their buttons alike.
    for (std::size_t i = 0; i < flow_.methods_.size() && i < methodButtons_.size(); ++i) {
      if (TillCollectable(flow_.methods_[i])) view.methods.push_back(i);
    }
    // A recorded key means the request may already have gone out. Only that same collection may
    // then be repeated, so the button stays even without a usable method and the amount is locked.
    view.retryCollection = record_ && !record_->CollectionKey.empty();
    view.collect = view.retryCollection || !view.methods.empty();
    view.amountEnabled = !busy_ && !view.retryCollection && !view.methods.empty();
  }
  view.reversing = status == "reversing";
  for (const checkout::PosPayTillRefund& refund : session.TillRefunds) {
    if (refund.Status != "refunded") view.refunds.push_back(refund);
  }
  view.ended = EndedStatus(status);
  view.cancel = !view.ended && !session.Paid();
  return view;
}

// A refresh can end with the wizard letting go of this object, so layout asks again after
// receive() and after either refresh.
bool AppPayment::heldByWizard() const { return flow_.appPay_.get() == this; }

toolkit::Dimensions AppPayment::layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Results are taken up before the clicks, so that these are judged by the newest state.
  receive();
  if (!heldByWizard()) return {};
  // Buttons and methods pair up by index, so a changed count remakes the buttons before an index
  // is used.
  if (methodButtons_.size() != flow_.methods_.size()) remakeMethodButtons();
  // Usable while a job runs: the job's result waits for the next opening.
  if (back_.Clicked(ctx)) {
    suspend();
    return {};
  }
  if (flow_.step_ != kScanStep) return {};
  // One clickable serves "Return to checkout" and "Continue with till
  // payment", which never show together.
  const bool doneClicked = done_.Clicked(ctx);
  // On failure the frame goes on, so that the message is drawn at once.
  if (doneClicked && !busy_ && screenView().returnToCheckout && returnToCheckout()) return {};
  if (retry_.Clicked(ctx) && !busy_) {
    refreshByHand();
    if (!heldByWizard()) return {};
  }
  if (session_ && !busy_ && handleSessionControls(ctx, screenView(), doneClicked)) return {};
  // A settled session is left out here only; by hand it is still read.
  if (session_ && !busy_ && !SettledStatus(session_->Status) && refreshDue(ctx.now)) {
    // Noted before the refresh, so that one which starts no job is not due again at once.
    lastPoll_ = ctx.now;
    refresh();
    if (!heldByWizard()) return {};
  }
  ctx.InvalidateAt(ctx.now + kScreenTick);
  return layoutRows(ctx, theme, screenView());
}

void AppPayment::leaveForTillPayment() {
  // A local reference, because dropAppPay may be the end of this object and its members.
  PaymentWizard& flow = flow_;
  closeUpdates();
  flow.dropAppPay(false);
  flow.skipCustomerQR_ = true;
  flow.advanceToPayment();
}

bool AppPayment::returnToCheckout() {
  if (!clearUnexposed()) {
    err = kUnsentKept;
    return false;
  }
  leaveForTillPayment();
  return true;
}

// A pending continuation comes first: it waits while an error shows, so clearing the error lets
// the tick try again. A paid session needs its order, not another read.
void AppPayment::refreshByHand() {
  if (onCancelled_) {
    err.clear();
    flow_.tickCustomerQR();
  } else if (session_ && session_->Paid()) {
    finish();
  } else {
    refresh();
  }
}

// busy_ is asked again between the clicks, since an earlier one may have started a job. A method
// chosen in this frame is set before collect() uses it. True means the checkout was dropped and
// nothing may be drawn.
bool AppPayment::handleSessionControls(const toolkit::Context& ctx, const AppPaymentView& view, bool doneClicked) {
  if (view.rewardsControls && check_.Clicked(ctx)) lookupRewards();
  if (view.invite && !busy_ && invite_.Clicked(ctx)) sendInvite();
  for (std::size_t i : view.methods) {
    if (methodButtons_[i]->Clicked(ctx)) method_ = flow_.methods_[i].ID;
  }
  if (view.collect && !busy_ && collect_.Clicked(ctx)) collect();
  if (view.cancel && !busy_ && cancel_.Clicked(ctx)) cancelSession();
  confirmClickedRefunds(ctx, view);
  return view.ended && !busy_ && doneClicked && continueAtTill();
}

void AppPayment::confirmClickedRefunds(const toolkit::Context& ctx, const AppPaymentView& view) {
  for (const checkout::PosPayTillRefund& refund : view.refunds) {
    auto button = refundButtons_.find(refund.PaymentID);
    if (button == refundButtons_.end() || !button->second.Clicked(ctx)) continue;
    const std::optional<std::int64_t> paymentID = WholeNumber(refund.PaymentID);
    if (!paymentID) {
      // The loop goes on, so that one bad reference does not hold up the other refunds.
      err = kBadRefundReference;
      continue;
    }
    // A second tap in the same frame finds the job running and sends nothing.
    confirmTillRefund(*paymentID);
  }
}

// The stored record goes before the wizard moves on, or a later start could resume the ended
// session.
bool AppPayment::continueAtTill() {
  if (!record_) return false;
  // When the record cannot be cleared the button stays and nothing is said.
  if (!flow_.module_->ClearPosPay(qb::Context::Background(), record_->StoreID, record_->ActorID)) return false;
  leaveForTillPayment();
  return true;
}

}  // namespace qb::payment_panel
