// The payment step's operations: the tender rebuilt from the amount fields,
// the applied store credit, and the coupon check with its task.
#include <algorithm>
#include <utility>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/orders/coupon_service.h"
#include "internal/ui/panels/payment/payment_step_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/payment/wizard_parts.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"

namespace qb::payment_panel {

// Both lists only grow, so what was typed in a row outlasts a shorter method list. Fields are held
// by pointer, which keeps their addresses when the vector reallocates.
void PaymentWizard::topUpTender(std::size_t count) {
  while (methodFields_.size() < count) {
    auto field = std::make_unique<components::TextField>();
    field->Hint = "0.00";
    field->Editor.SetSingleLine(true);
    methodFields_.push_back(std::move(field));
  }
  while (useRemainingBtns_.size() < count) useRemainingBtns_.push_back(std::make_unique<toolkit::Clickable>());
}

// Rebuilds the splits from the field texts on each call, pairing method and field by index. A text
// that gives no amount adds no split: "60" and "abc" leave one split of 60.
void PaymentWizard::syncPaymentAmounts() {
  if (!paymentState_) return;
  paymentState_->Splits.clear();
  const std::vector<checkout::PaymentMethod> visible = visibleMethods();
  for (std::size_t i = 0; i < std::min(visible.size(), methodFields_.size()); ++i) {
    const std::optional<decimal::Decimal> amount = TenderedAmount(methodFields_[i]->Text());
    if (!amount) continue;
    paymentState_->Splits.push_back({.MethodID = visible[i].ID,
                                     .MethodCode = visible[i].Code(),
                                     .MethodName = visible[i].Name,
                                     .Amount = *amount});
  }
}

// No customer, or credit of zero or less, comes back as zero, so callers can take a minimum
// without checking the sign.
decimal::Decimal PaymentWizard::customerStoreCredit() {
  const std::optional<checkout::CustomerResult> customer = snapshotSelectedCustomer();
  if (!customer || customer->StoreCredit.Sign() <= 0) return {};
  return customer->StoreCredit;
}

// Credit of 150 on a total of 100 applies 100; credit of 30 applies 30. UseStoreCredit follows the
// applied amount and not the toggle, so a toggle left on without credit stays without effect.
void PaymentWizard::recomputeStoreCreditApplied() {
  if (!paymentState_) return;
  checkout::PaymentState& state = *paymentState_;
  decimal::Decimal applied;
  if (storeCreditToggle_.Value) applied = std::min(customerStoreCredit(), state.OrderTotal);
  state.UseStoreCredit = applied.Sign() > 0;
  state.StoreCreditApplied = state.UseStoreCredit ? applied : decimal::Decimal();
}

bool PaymentWizard::creditCoversTotal() const {
  return paymentState_ && paymentState_->UseStoreCredit && paymentState_->OrderTotal.Sign() > 0 &&
         paymentState_->StoreCreditApplied >= paymentState_->OrderTotal;
}

// The texts must go along with the splits, or the next sync would read the old amounts back in.
void PaymentWizard::clearTenderIfCreditCovers() {
  if (!creditCoversTotal()) return;
  for (const std::unique_ptr<components::TextField>& field : methodFields_) field->Editor.SetText("");
  paymentState_->Splits.clear();
}

void PaymentWizard::followCartTotal() {
  if (step_ != kPaymentStep || !paymentState_) return;
  const decimal::Decimal total = module_->Payable().Amount;
  if (total == paymentState_->OrderTotal) return;
  paymentState_->OrderTotal = total;
  // Must run before the cover check, which reads the applied amount. With credit of 90 and a total
  // falling from 100 to 80, applied drops to 80 and covers it.
  recomputeStoreCreditApplied();
  // Amounts typed before a coupon brought the total under the credit would
  // overpay from rows that are no longer shown.
  clearTenderIfCreditCovers();
}

// The caller makes sure paymentState_ is set. The first sync brings Remaining() up to date with
// the fields, the second takes in the filled one: 60 typed on a total of 100 becomes 100.00.
void PaymentWizard::useRemaining(std::size_t index) {
  syncPaymentAmounts();
  if (index < methodFields_.size()) {
    components::TextField& field = *methodFields_[index];
    if (std::optional<std::string> filled = FilledRemaining(field.Text(), paymentState_->Remaining())) {
      field.Editor.SetText(*filled);
      syncPaymentAmounts();
    }
  }
  invalidate();
}

void PaymentWizard::chooseChannel(std::size_t index) {
  selectedChannel_ = static_cast<std::int64_t>(index);
  showChannelPicker_ = false;
  invalidate();
}

// The first guard that matches decides the message. A press during a running check returns at once
// and leaves the shown text alone.
void PaymentWizard::handleCouponApply() {
  const std::string code = screen_kit::TrimmedSearch(couponField_);
  const std::shared_ptr<checkout::Cart>& cart = module_->Cart();
  std::shared_ptr<checkout::CouponService> coupons = module_->Coupons();
  if (!module_->IsOnline()) {
    couponErr_ = "Coupons need a connection";
  } else if (code.empty()) {
    couponErr_ = "Enter a coupon code";
  } else if (couponBusy_) {
    return;
  } else if (!cart || cart->IsEmpty()) {
    couponErr_ = "Add items to the cart first";
  } else if (!coupons) {
    couponErr_ = "Coupon service unavailable";
  } else {
    couponBusy_ = true;
    couponErr_.clear();
    // The task shares ownership of the state, cart and service, and reaches no wizard member. The
    // window is held by reference and has to outlive the task.
    auto check = [shared = shared_, coupons = std::move(coupons), cart, code, limit = couponLimit_, &window = window_] {
      auto [ctx, cancel] = WithTimeout(qb::Context::Background(), limit);
      Result<checkout::AppliedCoupon> coupon = coupons->ValidateCoupon(ctx, code, cart.get());
      cancel();
      Status outcome;
      if (coupon) {
        // Set before the outcome is published, so whoever reads a success finds the coupon already
        // on the cart.
        cart->SetCoupon(*coupon);
      } else {
        outcome = Fail(coupon.error());
      }
      {
        std::lock_guard lock(shared->mu);
        shared->couponOutcome = std::move(outcome);
      }
      window.RequestRedraw();
    };
    spawn("validateCoupon", std::move(check), [shared = shared_](const std::string&) {
      shared->couponOutcome = Fail(std::string(kTaskFailedText));
    });
  }
  invalidate();
}

// A refused code stays in the field for correction. The total is not touched here;
// followCartTotal() picks it up from the cart.
void PaymentWizard::applyCouponOutcome(const Status& outcome) {
  couponBusy_ = false;
  if (outcome) {
    couponField_.Editor.SetText("");
    couponErr_.clear();
  } else {
    couponErr_ = outcome.error().Message();
  }
  invalidate();
}

void PaymentWizard::removeCoupon() {
  module_->Cart()->SetCoupon(std::nullopt);
  couponField_.Editor.SetText("");
  couponErr_.clear();
  invalidate();
}

}  // namespace qb::payment_panel
