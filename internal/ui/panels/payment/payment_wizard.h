#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/decimal/decimal.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/cart_snapshot.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/modules/checkout/orders/payment_state.h"
#include "internal/modules/checkout/reference/customer_service.h"
#include "internal/modules/checkout/reference/fulfillment_service.h"
#include "internal/modules/checkout/reference/payment_method.h"
#include "internal/modules/offline_orders/offline_order.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/panels/payment/app_payment.h"
#include "internal/ui/panels/payment/capability_cache.h"
#include "internal/ui/panels/payment/payment_flow.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::checkout {
struct StationFanOutResult;
}

namespace qb::payment_panel {

struct PaymentWizardProbe;

// The wizard's steps.
using PaymentFlowStep = std::int64_t;
inline constexpr PaymentFlowStep kCustomerStep = 0;
inline constexpr PaymentFlowStep kPaymentStep = 1;
inline constexpr PaymentFlowStep kConfirmStep = 2;
inline constexpr PaymentFlowStep kScanStep = 3;

// What the opening prefetch loaded, for the store it ran for.
struct PrefetchResult {
  std::string storeID;
  std::optional<std::vector<checkout::PaymentMethod>> methods;  // none when the fetch failed
  std::vector<checkout::FulfillmentChannel> channels;
};

// How long a coupon check may take.
inline constexpr std::chrono::seconds kCouponLimit{15};

// What a station ticket reprint hands to the frame: the banner, and the
// batch the strip follows from then on (none keeps the current one).
struct StationReprintOutcome {
  std::string message;
  bool isError = false;
  std::optional<std::string> batch;
};

// The outcome of a reprint's engine call: its error, or its fan-out in words
// with the fan-out's batch when it made one.
StationReprintOutcome StationReprintOutcomeOf(const Result<checkout::StationFanOutResult>& reprint);

// What the placement task hands to the frame: the placed order with the
// sale as it was placed, or the lines saying why there is none.
struct PlacementOutcome {
  std::vector<std::string> errors;
  // The backend turned the staff member's sign-in away.
  bool signInRefused = false;
  std::optional<checkout::OrderResult> order;
  checkout::CartSnapshot cart;
  checkout::PaymentState payment;
};

// The automatic printing's banner and batch, for the order it printed.
struct AutoPrintOutcome {
  std::string saleKey;
  StationReprintOutcome banner;
};

// An offline sale as the queue last said it stands.
struct OfflineSaleState {
  std::string queueKey;  // its idempotency key
  offline_orders::Status status = offline_orders::Status::kQueued;
  std::string orderNumber;  // the order it went as once sent; empty when the backend gave none
};

struct PaymentWizardOptions {
  Context::Clock::duration couponLimit = kCouponLimit;  // tests shorten it
};

// What the wizard's background tasks hand to its frames. Shared with the
// tasks so that one finishing after the wizard is gone writes to something
// alive; `mu` guards every field below it but the two atomics.
struct WizardShared {
  explicit WizardShared(clock::Clock& clock) : capability(clock) {}

  std::atomic<std::uint64_t> searchGen{0};
  std::atomic<bool> qrDataReady{false};
  CapabilityCache capability;

  std::mutex mu;
  std::vector<checkout::CustomerResult> customerResults;
  std::vector<std::shared_ptr<toolkit::Clickable>> customerBtns;  // one per result
  std::optional<checkout::CustomerResult> selectedCustomer;
  bool customerLoading = false;
  bool searchDone = false;
  bool createLoading = false;
  std::string createError;
  bool pendingAdvanceToPayment = false;
  // The offline sales waiting, read for the payment step's banner.
  std::optional<std::int64_t> offlineQueued;
  std::optional<PrefetchResult> prefetch;
  // The coupon check's end: the coupon is on the cart, or why not.
  std::optional<Status> couponOutcome;
  // The station ticket reprint that finished last.
  std::optional<StationReprintOutcome> stationReprint;
  // The submission's two steps, taken up in this order.
  std::optional<PlacementOutcome> placement;
  std::optional<AutoPrintOutcome> autoPrint;
  // The offline sale the confirmation shows, whose state the queue's
  // changes are looked up for; empty: none. And what a lookup found.
  std::string offlineSaleKey;
  std::optional<OfflineSaleState> offlineState;
};

// The payment wizard in the register's cart pane: the customer step, then
// payment, then the placed order's confirmation. One object for the life of the register; UI thread only, its
// background work handed back through WizardShared.
class PaymentWizard final : public PaymentFlow {
 public:
  PaymentWizard(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host, logging::Logger logger,
                PaymentWizardOptions options = {});
  // Stops following the offline queue and the search pause, waiting for it
  // when it is firing.
  ~PaymentWizard() override;
  PaymentWizard(const PaymentWizard&) = delete;
  PaymentWizard& operator=(const PaymentWizard&) = delete;

  void Start() override;
  void Cancel() override;
  toolkit::Dimensions LayoutInline(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  // The register's card of a saved scan checkout; "Resume checkout" opens
  // the wizard again at the step it was on.
  toolkit::Dimensions layoutPendingCheckout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  bool active() const override { return active_; }
  std::optional<AppPaymentSheet> appPay() const override;
  std::optional<checkout::CartSnapshot> placedSale() const override;
  void SetSignInAgain(std::function<void()> signIn) override { signInAgain_ = std::move(signIn); }

  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) { return LayoutInline(ctx, theme); }
  bool IsActive() const { return active_; }

 private:
  friend struct PaymentWizardProbe;
  friend class AppPayment;
  using Action = std::function<void()>;
  // A background task's failure text, for the crash action.
  using CrashAction = std::function<void(const std::string&)>;

  // Any thread: a new frame.
  void invalidate() const;
  // Hands `work` to the register's tasks under recoverTask's guard; false
  // when the tasks refused it.
  bool spawn(std::string name, std::function<void()> work, CrashAction onCrash = {});
  std::string currentStoreID() const;
  // Takes up what the tasks staged: the prefetch's lists, for the store
  // still selected, the coupon check's end and the last station reprint.
  void applyStaged();
  void prefetchData(bool fetchCapability);
  // Start's recovery of a saved scan checkout: loaded hidden and refreshed,
  // or, when it cannot be read, an object without a record that retries.
  void resumeSavedScan();
  // Enters the payment step; the offline sales waiting are counted on a task.
  void advanceToPayment();
  // The payment step's state as it starts, with no sale counted waiting.
  void enterPaymentStep();
  std::vector<checkout::PaymentMethod> visibleMethods() const;

  // The customer check-in QR (customer_qr.cpp): a live scan checkout for the
  // basket beside the customer and payment steps. Whatever changes what
  // would be paid hides it and settles it with the backend in the
  // background while the cashier's action goes on. Once a frame, first:
  void tickCustomerQR();
  // Scan checkout is offered by the store, or its answer is not known yet.
  bool qrAllowed() const;
  // The hooks of the actions that change the sale; with no scan session the
  // action just runs. The session is hidden and resolved; the action runs at once.
  void withoutCustomerQR(const Action& action);
  // As withoutCustomerQR, and a fresh QR follows once the old one is resolved.
  void restartCustomerQR(const Action& action);
  // The action runs once the session is resolved or released.
  void resolveCustomerQR(Action action);
  // Drops a session recorded for another store or cashier; its record stays
  // stored for them.
  void detachForeignScan(const std::string& storeID, const std::string& actorID);
  // The session is settled: it goes and its continuation runs.
  void finishCustomerQR(AppPayment& scan);
  // Defers the cancel of an untouched session and lets the action go on.
  void releaseCustomerQR(AppPayment& scan);

  // Its drawing (customer_qr_views.cpp): the block on the customer and
  // payment steps, the session's QR or the store brand's discovery QR.
  toolkit::Dimensions layoutCustomerQR(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutSessionQR(toolkit::Context& ctx, const toolkit::Theme& theme, AppPayment& scan);
  toolkit::Dimensions layoutDiscoveryQR(toolkit::Context& ctx, const toolkit::Theme& theme);

  // The switchboard: every control of every step, once a frame.
  void handleEvents(toolkit::Context& ctx);
  // Each returns whether the frame's input ends there.
  bool handleCustomerEvents(toolkit::Context& ctx);
  bool handlePaymentEvents(toolkit::Context& ctx);
  void handleConfirmEvents(toolkit::Context& ctx);

  // The customer step (customer_step.cpp).
  struct CustomerStepSnapshot {
    bool loading = false;
    bool searchDone = false;
    std::vector<checkout::CustomerResult> results;
    std::vector<std::shared_ptr<toolkit::Clickable>> buttons;
    std::optional<checkout::CustomerResult> selected;
  };
  struct CreateStateSnapshot {
    bool loading = false;
    std::string error;
  };
  CustomerStepSnapshot snapshotCustomerStep();
  CreateStateSnapshot snapshotCreateState();
  std::optional<checkout::CustomerResult> snapshotSelectedCustomer();
  void triggerCustomerSearch(const std::string& text);
  void cancelPendingSearch();
  void chooseCustomer(const checkout::CustomerResult& row);
  void chooseAnonymous();
  void changeCustomer();
  void openCreateForm();
  void pressCreate();

  // Its drawing (customer_step_views.cpp).
  toolkit::Dimensions layoutCustomerStep(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCustomerPage(toolkit::Context& ctx, const toolkit::Theme& theme,
                                         const CustomerStepSnapshot& snap);
  toolkit::Dimensions layoutResultArea(toolkit::Context& ctx, const toolkit::Theme& theme,
                                       const CustomerStepSnapshot& snap);
  toolkit::Dimensions layoutSelectedCustomer(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             const checkout::CustomerResult& customer);
  toolkit::Dimensions layoutCustomerRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                        const checkout::CustomerResult& row, toolkit::Clickable& button,
                                        const std::string& currency);
  toolkit::Dimensions layoutCreateCustomerForm(toolkit::Context& ctx, const toolkit::Theme& theme);

  // The payment step's operations (payment_step.cpp).
  // Empty amount fields and fresh "Use remaining" buttons until there are `count` of each.
  void topUpTender(std::size_t count);
  void syncPaymentAmounts();
  void recomputeStoreCreditApplied();
  decimal::Decimal customerStoreCredit();
  // With store credit paying the whole total, no field pays anything.
  bool creditCoversTotal() const;
  void clearTenderIfCreditCovers();
  void followCartTotal();
  void handleCouponApply();
  void applyCouponOutcome(const Status& outcome);
  void removeCoupon();
  void chooseChannel(std::size_t index);
  void useRemaining(std::size_t index);

  // Its drawing (payment_step_views.cpp).
  toolkit::Dimensions layoutPaymentStep(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutOfflineBanner(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCustomerLine(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutChannelRow(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutTotalsRow(toolkit::Context& ctx, const toolkit::Theme& theme, const std::string& currency);
  toolkit::Dimensions layoutCouponRow(toolkit::Context& ctx, const toolkit::Theme& theme, const std::string& currency);
  toolkit::Dimensions layoutStoreCreditToggle(toolkit::Context& ctx, const toolkit::Theme& theme,
                                              const std::string& currency);
  // The row of visible method `row`: its name, amount field and "Use remaining".
  toolkit::Dimensions layoutMethodFields(toolkit::Context& ctx, const toolkit::Theme& theme,
                                         const checkout::PaymentMethod& method, std::size_t row);
  // The line in place of the method rows: store credit pays all, or no method.
  toolkit::Dimensions layoutMethodsAbsent(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPayErrors(toolkit::Context& ctx, const toolkit::Theme& theme);
  bool offersSignInAgain() const { return paySignInRefused_ && signInAgain_; }
  toolkit::Dimensions layoutPaymentButtons(toolkit::Context& ctx, const toolkit::Theme& theme);

  // Order submission (order_submission.cpp): the checks here, then the
  // placement and printing on a task over a private copy of the cart.
  void submitOrder();
  // Rebuilds the splits from the fields; the message that ends the submission, if any.
  std::optional<std::string> splitsFromFields();
  void applyPlacement(PlacementOutcome outcome);
  void applyAutoPrint(AutoPrintOutcome outcome);

  // The scan checkout (app_payment_flow.cpp): a new one for the cart, its
  // end, and the paid order it leaves on the confirmation step.
  void startAppPayment();
  // The session object goes; it stays alive until the next frame, since its
  // own call may be on the stack. With `restart`, Start runs at the next
  // frame's start, unless a Start is under way, which goes on in its place.
  void dropAppPay(bool restart);
  void confirmPaidScan(const checkout::OrderDetail& detail, const checkout::CartSnapshot& cart);
  // The paid order's receipt and station tickets, on a task under one deadline.
  void printPaidScan(const checkout::OrderDetail& detail, bool stationFired);

  // The confirmation step (confirm_step.cpp): "New Order", and the reprints,
  // each on a task of its own over copies of the placed sale taken here.
  void startNewOrder();
  void reprintReceipt();
  void reprintStationTickets();
  void applyStationReprint(StationReprintOutcome outcome);
  // On each change of the offline queue, from the bus's thread, the state
  // of the offline sale shown is read on a task and staged.
  events::UnsubscribeFunc followOfflineQueue();
  // After the confirmation's sale changed: the queue is followed for it
  // when it was saved offline, else for none.
  void followOfflineSale();
  // The queue's key of the offline sale shown; empty: none shown.
  std::string offlineSaleKey() const;
  void applyOfflineState(OfflineSaleState state);

  // Its drawing (confirm_step_views.cpp).
  toolkit::Dimensions layoutConfirmStep(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutConfirmColumn(toolkit::Context& ctx, const toolkit::Theme& theme);
  // The placed cart's currency, else the selected store's.
  std::string confirmCurrency() const;

  const std::shared_ptr<checkout::Module> module_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  clock::Clock& clock_;
  logging::Logger logger_;
  const std::shared_ptr<WizardShared> shared_;
  const Context::Clock::duration couponLimit_;

  bool active_ = false;
  bool skipCustomerQR_ = false;  // no check-in QR is to be started or shown now
  bool qrWanted_ = false;        // a fresh check-in QR once the current one is resolved
  PaymentFlowStep step_ = kCustomerStep;
  toolkit::List customerPageList_;
  toolkit::List scrollList_;

  // The customer step.
  components::TextField customerField_;
  toolkit::Clickable anonBtn_, customerBackBtn_, changeCustomerBtn_, showCreateBtn_, createSubmitBtn_;
  clock::Timer searchTimer_;
  bool showCreateForm_ = false;
  components::TextField createPhoneField_, createFirstField_, createLastField_;

  // The payment step's state, rebuilt on entering it.
  std::optional<checkout::PaymentState> paymentState_;
  std::vector<checkout::PaymentMethod> methods_;
  std::vector<checkout::FulfillmentChannel> channels_;
  std::string listsStoreID_;  // the store methods_ and channels_ belong to
  std::int64_t selectedChannel_ = 0;
  std::vector<std::unique_ptr<toolkit::Clickable>> channelBtns_;
  bool showChannelPicker_ = false;
  toolkit::Clickable channelEditBtn_;
  std::vector<std::unique_ptr<components::TextField>> methodFields_;
  std::vector<std::unique_ptr<toolkit::Clickable>> useRemainingBtns_;
  components::Toggle storeCreditToggle_;
  toolkit::Clickable payBackBtn_, placeOrderBtn_;
  bool payLoading_ = false;
  std::vector<std::string> payErrors_;
  bool paySignInRefused_ = false;  // payErrors_ say the sign-in was turned away
  toolkit::Clickable signInAgainBtn_;
  std::function<void()> signInAgain_;
  components::TextField couponField_;
  toolkit::Clickable couponApplyBtn_, couponClearBtn_;
  bool couponBusy_ = false;
  std::string couponErr_;
  std::int64_t offlineQueued_ = 0;

  // The confirmation step.
  std::optional<checkout::OrderResult> orderResult_;
  bool placedOffline_ = false;
  std::optional<OfflineSaleState> offlineState_;  // none until the queue's changes tell it
  toolkit::Clickable newOrderBtn_, reprintBtn_, reprintStationBtn_;
  std::optional<checkout::CartSnapshot> confirmedCart_;
  std::optional<checkout::PaymentState> confirmedPayment_;
  // The banner of the last station-ticket printing; empty: none.
  std::string stationReprintMsg_;
  bool stationReprintIsErr_ = false;
  std::string stationBatch_;  // the station board batch the strip shows; empty: no strip
  // The sale the confirmation was first drawn for, and when: it appears
  // where Place Order was, so its buttons take no press for a moment.
  std::string confirmShownFor_;
  clock::SteadyTime confirmShownAt_{};

  // The scan checkout, last so that it goes first.
  bool starting_ = false;         // a Start is under way
  bool restartPending_ = false;   // Start runs at the next frame's start
  std::unique_ptr<AppPayment> droppedAppPay_;
  std::unique_ptr<AppPayment> appPay_;
  toolkit::Clickable resumeCheckout_;  // "Resume checkout"
  // Holders of the QR card without a session: blank while the opening
  // prefetch runs, then the brand's discovery QR, kept per link.
  std::unique_ptr<AppPayment> waitingQR_;
  std::unique_ptr<AppPayment> discoveryQR_;

  events::UnsubscribeFunc unfollowOfflineQueue_;
};

}  // namespace qb::payment_panel
