/*
 * Gives tests a way into a PaymentWizard's internal state: readers, writable references, and Stage
 * functions that put the wizard into a chosen situation without playing through the flow that
 * leads there. The probe holds nothing itself; a test takes the wizard from a checkout panel with
 * Of, or brings its own, and passes it to the other functions. StageSearch, StageCreateForm and
 * StagePayment hold shared_->mu while they write to shared_, and write the wizard's own members
 * outside that lock.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/register/testing/probe.h"

namespace qb::payment_panel {

// Reads and stages the state of the register's payment wizard for tests.
struct PaymentWizardProbe {
  static PaymentWizard& Of(register_panel::CheckoutPanel& panel) {
    // The cast is to a reference, so a panel whose payment flow is some other type throws
    // std::bad_cast here instead of handing the test a null.
    return dynamic_cast<PaymentWizard&>(register_panel::CheckoutPanelProbe::PaymentFlowOf(panel));
  }
  static PaymentFlowStep Step(const PaymentWizard& w) { return w.step_; }
  // The IDs are copied in the order of channels_, so the result stays valid when the wizard later
  // replaces its list.
  static std::vector<std::string> ChannelIDs(const PaymentWizard& w) {
    std::vector<std::string> ids;
    for (const checkout::FulfillmentChannel& c : w.channels_) ids.push_back(c.ID);
    return ids;
  }
  static std::size_t ChannelButtons(const PaymentWizard& w) { return w.channelBtns_.size(); }
  static std::vector<std::string> MethodNames(const PaymentWizard& w) {
    std::vector<std::string> names;
    for (const checkout::PaymentMethod& m : w.methods_) names.push_back(m.Name);
    return names;
  }
  // Writing through this reference changes the selection alone; chooseChannel does not run.
  static std::int64_t& SelectedChannel(PaymentWizard& w) { return w.selectedChannel_; }
  static std::vector<checkout::PaymentMethod>& Methods(PaymentWizard& w) { return w.methods_; }
  static std::size_t AmountFields(const PaymentWizard& w) { return w.methodFields_.size(); }
  static const std::optional<checkout::PaymentState>& Payment(const PaymentWizard& w) { return w.paymentState_; }
  // Returned by value through the wizard's own snapshot, so unlike the reference readers it does
  // not follow later changes.
  static std::optional<checkout::CustomerResult> Selected(PaymentWizard& w) { return w.snapshotSelectedCustomer(); }
  static components::TextField& SearchField(PaymentWizard& w) { return w.customerField_; }
  static components::TextField& PhoneField(PaymentWizard& w) { return w.createPhoneField_; }
  static components::TextField& FirstNameField(PaymentWizard& w) { return w.createFirstField_; }
  // The line is marked as an error whatever the texts are. Even with two empty strings
  // StationLineEmpty then answers false, because it also requires the error flag to be clear.
  static void SetStationLine(PaymentWizard& w, std::string message, std::string batch) {
    w.stationReprintMsg_ = std::move(message);
    w.stationReprintIsErr_ = true;
    w.stationBatch_ = std::move(batch);
  }
  static bool StationLineEmpty(const PaymentWizard& w) {
    return w.stationReprintMsg_.empty() && w.stationBatch_.empty() && !w.stationReprintIsErr_;
  }
  // The confirmation step of a placed sale, as order submission leaves it:
  // the order, its copies and the banner and batch of its printing.
  struct Confirmation {
    // A field left at its default is staged too: an empty optional here clears the wizard's order
    // instead of keeping the one it had.
    std::optional<checkout::OrderResult> order;
    bool offline = false;
    std::optional<checkout::CartSnapshot> cart;
    std::optional<checkout::PaymentState> payment;
    std::string message;
    bool isError = false;
    std::string batch;
  };
  // Overwrites the whole confirmation state, so nothing of an earlier staging shows through. The
  // step is assigned directly, and no submission or printing runs.
  static void StageConfirmation(PaymentWizard& w, Confirmation c) {
    w.orderResult_ = std::move(c.order);
    w.placedOffline_ = c.offline;
    w.confirmedCart_ = std::move(c.cart);
    w.confirmedPayment_ = std::move(c.payment);
    w.stationReprintMsg_ = std::move(c.message);
    w.stationReprintIsErr_ = c.isError;
    w.stationBatch_ = std::move(c.batch);
    w.step_ = kConfirmStep;
  }
  static const std::string& StationMessage(const PaymentWizard& w) { return w.stationReprintMsg_; }
  static bool StationIsError(const PaymentWizard& w) { return w.stationReprintIsErr_; }
  static const std::string& StationBatch(const PaymentWizard& w) { return w.stationBatch_; }
  // True while either copy remains, so a false answer proves that both the cart and the payment
  // are gone. The order itself is not looked at.
  static bool HoldsConfirmedCopies(const PaymentWizard& w) { return w.confirmedCart_ || w.confirmedPayment_; }
  // The station reprint as its button starts it.
  static void ReprintStationTickets(PaymentWizard& w) { w.reprintStationTickets(); }
  static std::string CreateError(PaymentWizard& w) { return w.snapshotCreateState().error; }
  // The customer step as a search left it, the field holding `text`.
  struct SearchView {
    bool loading = false;
    bool searchDone = false;
    std::vector<checkout::CustomerResult> results;
    std::optional<checkout::CustomerResult> selected;
  };
  // Replaces the text, the flags, the results and the selection together, without starting a
  // search.
  static void StageSearch(PaymentWizard& w, const std::string& text, SearchView view) {
    w.customerField_.Editor.SetText(text);
    std::lock_guard lock(w.shared_->mu);
    w.shared_->customerLoading = view.loading;
    w.shared_->searchDone = view.searchDone;
    w.shared_->customerBtns.clear();
    // One new button per result, so that both lists have the same length: three results give three
    // buttons. The loop must come before the results are moved out of the view, since it reads
    // their count.
    for (std::size_t i = 0; i < view.results.size(); ++i) {
      w.shared_->customerBtns.push_back(std::make_shared<toolkit::Clickable>());
    }
    w.shared_->customerResults = std::move(view.results);
    w.shared_->selectedCustomer = std::move(view.selected);
  }
  // The create form open on `phone`, showing `error`.
  static void StageCreateForm(PaymentWizard& w, const std::string& phone, std::string error) {
    // Only the phone, the error and the form's visibility are set; the first name field keeps what
    // it held.
    w.showCreateForm_ = true;
    w.createPhoneField_.Editor.SetText(phone);
    std::lock_guard lock(w.shared_->mu);
    w.shared_->createError = std::move(error);
  }
  // An index past the last field throws std::out_of_range, so a test with too few visible methods
  // fails clearly.
  static components::TextField& AmountField(PaymentWizard& w, std::size_t i) { return *w.methodFields_.at(i); }
  static components::TextField& CouponField(PaymentWizard& w) { return w.couponField_; }
  static const std::string& CouponError(const PaymentWizard& w) { return w.couponErr_; }
  static bool CouponBusy(const PaymentWizard& w) { return w.couponBusy_; }
  static bool StoreCreditOn(const PaymentWizard& w) { return w.storeCreditToggle_.Value; }
  static bool ChannelPickerOpen(const PaymentWizard& w) { return w.showChannelPicker_; }
  static std::int64_t OfflineQueued(const PaymentWizard& w) { return w.offlineQueued_; }
  // The payment step entered over these lists and this customer, then
  // filled in as the cashier would have.
  struct PaymentView {
    std::vector<checkout::PaymentMethod> methods;
    std::vector<checkout::FulfillmentChannel> channels;
    std::optional<checkout::CustomerResult> customer;
    std::vector<std::string> amounts;  // by visible method
    bool storeCredit = false;
    std::string couponCode;
    std::string couponError;
    bool couponBusy = false;
    std::int64_t offlineQueued = 0;
    bool pickerOpen = false;
    std::vector<std::string> payErrors;  // the submission's messages
    bool placing = false;
  };
  // The order matters. The lists and the customer go in first because enterPaymentStep works over
  // them; amounts, coupon, messages and flags follow, so that nothing the entry does can overwrite
  // them.
  static void StagePayment(PaymentWizard& w, PaymentView view) {
    w.methods_ = std::move(view.methods);
    w.channels_ = std::move(view.channels);
    w.channelBtns_.clear();
    // Rebuilt with the channels to keep one button for each. Holding them by pointer keeps a
    // button's address fixed while the vector grows.
    for (std::size_t i = 0; i < w.channels_.size(); ++i) w.channelBtns_.push_back(std::make_unique<toolkit::Clickable>());
    {
      // The inner block releases the lock before enterPaymentStep is called, so the wizard's own
      // code does not run with it held.
      std::lock_guard lock(w.shared_->mu);
      w.shared_->selectedCustomer = std::move(view.customer);
    }
    w.enterPaymentStep();
    // The field count is read after the step was entered. The shorter list decides: three amounts
    // over two fields fill both and drop the third, while one amount leaves the second field as
    // the entry made it.
    for (std::size_t i = 0; i < std::min(view.amounts.size(), w.methodFields_.size()); ++i) {
      w.methodFields_[i]->Editor.SetText(view.amounts[i]);
    }
    // The typed texts are synced before the toggle is set and the store credit recomputed, so the
    // recomputation runs with both in place. The tender is dealt with last, once the applied
    // credit is up to date.
    w.syncPaymentAmounts();
    w.storeCreditToggle_.Value = view.storeCredit;
    w.recomputeStoreCreditApplied();
    w.clearTenderIfCreditCovers();
    w.couponField_.Editor.SetText(view.couponCode);
    w.couponErr_ = std::move(view.couponError);
    w.couponBusy_ = view.couponBusy;
    w.offlineQueued_ = view.offlineQueued;
    w.showChannelPicker_ = view.pickerOpen;
    w.payErrors_ = std::move(view.payErrors);
    w.payLoading_ = view.placing;
  }
  // A task under the wizard's guard.
  static void Spawn(PaymentWizard& w, std::function<void()> work, std::function<void(const std::string&)> onCrash) {
    // The task gets a fixed name, and `onCrash` goes to the wizard's own spawn, so a test
    // exercises the same guard as the wizard's tasks.
    w.spawn("probeTask", std::move(work), std::move(onCrash));
  }
  // The scan checkout; none without one.
  static AppPayment* AppPay(PaymentWizard& w) { return w.appPay_.get(); }
  // A scan checkout of `record` in place of any the wizard holds.
  static AppPayment& StageAppPay(PaymentWizard& w, checkout::PosPayRecovery record) {
    w.appPay_ = newAppPayment(w, std::move(record));
    return *w.appPay_;
  }
  static void StartAppPayment(PaymentWizard& w) { w.startAppPayment(); }
  static CapabilityCache& Capability(PaymentWizard& w) { return w.shared_->capability; }
  // The check-in QR's frame step and hooks, and what it reads and leaves.
  static void TickCustomerQR(PaymentWizard& w) { w.tickCustomerQR(); }
  static void WithoutCustomerQR(PaymentWizard& w, std::function<void()> action) { w.withoutCustomerQR(action); }
  static void ChooseChannel(PaymentWizard& w, std::size_t i) { w.chooseChannel(i); }
  // Assigns the step and nothing else. To have enterPaymentStep run as well, use StagePayment.
  static void SetStep(PaymentWizard& w, PaymentFlowStep step) { w.step_ = step; }
  // Writable, for tests that set the flag themselves; SkipsCustomerQR reads the same flag from a
  // const wizard.
  static bool& SkipCustomerQR(PaymentWizard& w) { return w.skipCustomerQR_; }
  static bool QRWanted(const PaymentWizard& w) { return w.qrWanted_; }
  static const std::vector<std::string>& PayErrors(const PaymentWizard& w) { return w.payErrors_; }
  static bool Placing(const PaymentWizard& w) { return w.payLoading_; }
  // Held apart from the checkout AppPay returns, so either can be null while the other is set.
  static AppPayment* DiscoveryQR(PaymentWizard& w) { return w.discoveryQR_.get(); }
  // A scan checkout held by the wizard, as Start or the check-in QR leaves it.
  static AppPayment& StageAppPay(PaymentWizard& w, std::optional<checkout::PosPayRecovery> record) {
    // This overload also accepts std::nullopt, for a checkout that starts without a recovery
    // record.
    w.appPay_ = newAppPayment(w, std::move(record));
    return *w.appPay_;
  }
  static void SetActive(PaymentWizard& w, bool active) { w.active_ = active; }
  static void SetQRDataReady(PaymentWizard& w) { w.shared_->qrDataReady = true; }
  static toolkit::Dimensions LayoutCustomerQR(PaymentWizard& w, toolkit::Context& ctx, const toolkit::Theme& theme) {
    return w.layoutCustomerQR(ctx, theme);
  }
  static bool Active(const PaymentWizard& w) { return w.active_; }
  static void ShowScanStep(PaymentWizard& w) { w.step_ = kScanStep; }
  static bool SkipsCustomerQR(const PaymentWizard& w) { return w.skipCustomerQR_; }
  static const std::optional<checkout::OrderResult>& Order(const PaymentWizard& w) { return w.orderResult_; }
  static const std::optional<checkout::CartSnapshot>& ConfirmedCart(const PaymentWizard& w) { return w.confirmedCart_; }
  static const std::optional<checkout::PaymentState>& ConfirmedPayment(const PaymentWizard& w) {
    return w.confirmedPayment_;
  }
  // Whether the wizard's lock is free (tried from the calling thread).
  static bool LockFree(PaymentWizard& w) {
    // Does not wait for the lock. If it gets it, the lock is released on return, so the answer
    // describes only the moment of the call.
    std::unique_lock lock(w.shared_->mu, std::try_to_lock);
    return lock.owns_lock();
  }
};

}  // namespace qb::payment_panel
