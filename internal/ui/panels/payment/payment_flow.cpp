/*
 * Opens, redraws and closes the payment wizard, and runs its slow work off the UI thread.
 * Background tasks go through spawn, leave their results in the mutex-guarded shared_ block and
 * request a redraw; the next LayoutInline has applyStaged move those results into plain members
 * that need no lock. Start must run before LayoutInline draws anything: it resets the session and
 * starts prefetchData, which loads payment methods, channels and the scan capability for the
 * current store. Results carry the store they were fetched for, so a store switch in between
 * discards them.
 */
#include "internal/ui/panels/payment/payment_flow.h"

#include <cxxabi.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"
#include "internal/modules/checkout/reference/payment_service.h"
#include "internal/modules/telemetry/panic.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/modules/telemetry/stack_trace.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/payment/wizard_parts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::payment_panel {

namespace {

// What the payment step offers when the store names no channel.
std::vector<checkout::FulfillmentChannel> DefaultChannels() {
  return {{.ID = "1", .Name = "In Store", .Code = "in_store", .IsActive = false}};
}

// Hidden methods stay in methods_ and still reach NewPaymentState; this filter affects
// visibleMethods alone, so the two lists can differ in length and must not share indexes.
bool HiddenMethod(const checkout::PaymentMethod& method) {
  return method.Code() == "store_credit" || method.Code() == "app_credit";
}

// Each element gets its own heap allocation, so its address survives a move or growth of the
// vector. A count of 0 gives an empty vector.
template <typename T>
std::vector<std::unique_ptr<T>> Fresh(std::size_t count) {
  std::vector<std::unique_ptr<T>> made;
  made.reserve(count);
  for (std::size_t i = 0; i < count; ++i) made.push_back(std::make_unique<T>());
  return made;
}


}  // namespace

// The host's window, tasks and clock are dereferenced here without a check, so all three must be
// non-null.
PaymentWizard::PaymentWizard(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                             logging::Logger logger, PaymentWizardOptions options)
    : module_(std::move(module)),
      window_(*host.window),
      tasks_(*host.tasks),
      clock_(*host.clock),
      logger_(std::move(logger)),
      shared_(std::make_shared<WizardShared>(*host.clock)),
      couponLimit_(options.couponLimit) {
  customerPageList_.SetAxis(toolkit::Axis::kVertical);
  scrollList_.SetAxis(toolkit::Axis::kVertical);
  SingleLineField(customerField_, "Phone Number or Name", "Search by phone or name...");
  SingleLineField(createPhoneField_, "Phone Number", "+234...");
  SingleLineField(createFirstField_, "First Name", "First name");
  SingleLineField(createLastField_, "Last Name", "Last name");
  SingleLineField(couponField_, "", "Enter coupon code");
  // The coupon is handled inside the withoutCustomerQR callback, the same route Cancel takes, not
  // directly on submit.
  couponField_.OnSubmit = [this] { withoutCustomerQR([this] { handleCouponApply(); }); };
  unfollowOfflineQueue_ = followOfflineQueue();
}

// Tasks already spawned may still be running after this. They hold shared_ through their own
// shared_ptr, so work passed to spawn should capture that and not this.
PaymentWizard::~PaymentWizard() {
  if (unfollowOfflineQueue_) unfollowOfflineQueue_();
  searchTimer_.StopAndWait();
}

void PaymentWizard::invalidate() const { window_.RequestRedraw(); }

// Wraps the work so that an escaping exception ends in a log entry, a report and the optional
// crash action. A false return means the task did not start; that is logged, but onCrash is not
// called here, so a caller that set a loading flag has to clear it itself.
bool PaymentWizard::spawn(std::string name, std::function<void()> work, CrashAction onCrash) {
  // recoverTask: a failure that escapes the task is logged here, once, and
  // handed to the crash action under the lock; the wizard stays open.
  auto guarded = [name, work = std::move(work), onCrash = std::move(onCrash), shared = shared_, logger = logger_,
                  &window = window_] {
    try {
      work();
    } catch (abi::__forced_unwind&) {
      // Thread cancellation and pthread_exit unwind the stack with this exception. The C++ runtime
      // aborts the process if a handler swallows it, so it must be rethrown before the catch-all
      // sees it.
      throw;
    } catch (...) {
      const telemetry::Panic panic = telemetry::CaughtPanic();
      logger.Error("payment wizard background task failed",
                   {{"where", name}, {"error", panic.value}, {"stack", telemetry::FormatStack(panic.stack)}});
      telemetry::ReportPanic(panic, name);
      if (onCrash) {
        // The crash action runs with mu held, so it can write shared fields directly and should
        // not take mu itself. The work function gets no such lock.
        std::lock_guard lock(shared->mu);
        onCrash(panic.value);
      }
      // Requested after the lock's scope has ended, and needed even on failure so that a frame
      // picks up what the crash action left.
      window.RequestRedraw();
    }
  };
  Status started = telemetry::SafeGo(tasks_, logger_, name, std::move(guarded));
  if (!started) logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
  return started.has_value();
}

// Gives an empty string when there is no auth module, no auth state or no selected store. Callers
// compare it like any other ID, so lists fetched with no store still apply while none is selected.
std::string PaymentWizard::currentStoreID() const {
  const std::shared_ptr<auth::Module>& auth = module_->Auth();
  std::optional<auth::StoreInfo> store = auth && auth->State() ? auth->State()->Store() : std::nullopt;
  return store ? store->ID : std::string();
}

// Takes every staged result exactly once: each slot is swapped for nullopt under the lock, then
// handled on the UI thread.
void PaymentWizard::applyStaged() {
  std::optional<PrefetchResult> staged;
  std::optional<Status> coupon;
  std::optional<StationReprintOutcome> reprint;
  std::optional<PlacementOutcome> placement;
  std::optional<AutoPrintOutcome> autoPrint;
  std::optional<OfflineSaleState> offlineState;
  std::optional<std::int64_t> offlineQueued;
  {
    // The lock covers just the swaps. The handlers below run after it is released, so they can
    // lock mu themselves and do not hold up background tasks.
    std::lock_guard lock(shared_->mu);
    staged = std::exchange(shared_->prefetch, std::nullopt);
    coupon = std::exchange(shared_->couponOutcome, std::nullopt);
    reprint = std::exchange(shared_->stationReprint, std::nullopt);
    placement = std::exchange(shared_->placement, std::nullopt);
    autoPrint = std::exchange(shared_->autoPrint, std::nullopt);
    offlineState = std::exchange(shared_->offlineState, std::nullopt);
    offlineQueued = std::exchange(shared_->offlineQueued, std::nullopt);
  }
  if (offlineQueued) offlineQueued_ = *offlineQueued;
  if (coupon) applyCouponOutcome(*coupon);
  if (placement) applyPlacement(std::move(*placement));
  if (autoPrint) applyAutoPrint(std::move(*autoPrint));
  if (offlineState) applyOfflineState(std::move(*offlineState));
  if (reprint) applyStationReprint(std::move(*reprint));
  // Lists fetched for a store that is no longer selected would offer its
  // methods and channels to this one.
  if (!staged || staged->storeID != currentStoreID()) return;
  // Methods are absent when their fetch failed, and the current ones are then kept. Channels need
  // no such check because prefetchData always fills them, if need be with the default.
  if (staged->methods) methods_ = std::move(*staged->methods);
  channels_ = std::move(staged->channels);
  // One button per channel at the same index: three channels give three buttons. Replace both
  // together.
  channelBtns_ = Fresh<toolkit::Clickable>(channels_.size());
  listsStoreID_ = staged->storeID;
}

void PaymentWizard::Start() {
  // A session that goes during this Start leaves the rest of it to run once.
  starting_ = true;
  // Cleared before the rest, so a restart requested later in this Start survives until the next
  // LayoutInline.
  restartPending_ = false;
  // Results left from the previous session are taken before the resets below; otherwise the first
  // frame would apply them over the fresh state.
  applyStaged();
  shared_->qrDataReady = false;
  skipCustomerQR_ = false;
  if (const std::shared_ptr<checkout::PosPayService> posPay = module_->PosPay()) {
    detachForeignScan(posPay->StoreID(), module_->PosPayActorID());
  }
  if (!appPay_) resumeSavedScan();
  // Tested again because resumeSavedScan may just have opened a scan.
  if (appPay_) {
    skipCustomerQR_ = true;
    qrWanted_ = true;
    AppPayment& scan = *appPay_;
    scan.recoverOptional = true;
    if (!scan.busy_) {
      scan.err.clear();
      scan.refresh();
    }
  }

  active_ = true;
  step_ = kCustomerStep;
  customerField_.Editor.SetText("");
  showCreateForm_ = false;
  payErrors_.clear();
  orderResult_.reset();
  placedOffline_ = false;
  followOfflineSale();
  cancelPendingSearch();
  const std::optional<checkout::Customer> onCart = module_->Cart()->Customer();
  {
    std::lock_guard lock(shared_->mu);
    shared_->customerResults.clear();
    shared_->customerBtns.clear();
    shared_->selectedCustomer.reset();
    shared_->customerLoading = shared_->searchDone = shared_->createLoading = false;
    shared_->createError.clear();
    if (onCart) shared_->selectedCustomer = checkout::CustomerResult{.ID = onCart->ID, .Name = onCart->Name,
                                                                     .Phone = onCart->Phone};
  }
  const std::string store = currentStoreID();
  // Lists of the same store stay usable while the new fetch runs. After a switch, say from store 1
  // to store 2, they are dropped at once.
  if (listsStoreID_ != store) {
    methods_.clear();
    channels_.clear();
    channelBtns_.clear();
    listsStoreID_ = store;
  }
  // The capability question is skipped while a scan checkout is already open.
  prefetchData(!appPay_);
  starting_ = false;
  invalidate();
}

void PaymentWizard::Cancel() {
  // A sale being placed stays on screen until its outcome is known.
  if (payLoading_) return;
  // The wizard closes when this callback runs, so active_ is not cleared by Cancel itself.
  withoutCustomerQR([this] {
    cancelPendingSearch();
    active_ = false;
    stationReprintMsg_.clear();
    stationBatch_.clear();
    stationReprintIsErr_ = false;
    invalidate();
  });
}

// The store is read here on the UI thread and captured, so the whole task works for one store even
// if the selection changes meanwhile.
void PaymentWizard::prefetchData(bool fetchCapability) {
  spawn("prefetchData", [module = module_, shared = shared_, logger = logger_, &window = window_, fetchCapability,
                         store = currentStoreID()] {
    const qb::Context ctx = qb::Context::Background();
    std::shared_ptr<checkout::PosPayService> posPay = fetchCapability ? module->PosPay() : nullptr;
    // Asked once per store. A failed request stores nothing, so the next Start asks again.
    if (posPay && !shared->capability.lookup(store).known) {
      auto answer = posPay->Capability(ctx, store);
      // The store is compared again after the request, since the service may have moved to another
      // one while it was under way.
      if (answer && posPay->StoreID() == store) shared->capability.set(store, answer->Enabled);
      logger.Info("scan capability", {{"enabled", answer && answer->Enabled},
                                      {"reason", answer ? answer->Reason : std::string()},
                                      {"request_failed", !answer}});
    }
    PrefetchResult result{.storeID = store};
    if (std::shared_ptr<checkout::PaymentService> payment = module->Payment()) {
      auto methods = payment->FetchMethods(ctx);
      if (methods) {
        result.methods = std::move(*methods);
      } else {
        logger.Error("failed to fetch payment methods", {{"error", methods.error()}});
      }
    }
    // Starts as a failure so that a missing service takes the same warning and default path as a
    // failed fetch.
    Result<std::vector<checkout::FulfillmentChannel>> channels = Fail("no fulfilment service");
    if (std::shared_ptr<checkout::FulfillmentService> fulfilment = module->Fulfillment()) {
      channels = fulfilment->FetchChannels(ctx);
    }
    if (!channels) logger.Warn("failed to fetch channels, using default", {{"error", channels.error()}});
    // A successful but empty answer also falls back to the default channel.
    result.channels = channels && !channels->empty() ? std::move(*channels) : DefaultChannels();
    {
      std::lock_guard lock(shared->mu);
      // An earlier result not yet taken keeps its methods when this fetch lost them.
      if (!result.methods && shared->prefetch && shared->prefetch->storeID == store) {
        result.methods = std::move(shared->prefetch->methods);
      }
      shared->prefetch = std::move(result);
    }
    // Set after the result is staged, and also when both fetches failed. An exception earlier in
    // the task skips it.
    shared->qrDataReady = true;
    window.RequestRedraw();
  });
}

// Keeps the order of methods_. With codes cash, store_credit and card, it returns cash and card.
std::vector<checkout::PaymentMethod> PaymentWizard::visibleMethods() const {
  std::vector<checkout::PaymentMethod> visible;
  std::copy_if(methods_.begin(), methods_.end(), std::back_inserter(visible),
               [](const checkout::PaymentMethod& m) { return !HiddenMethod(m); });
  return visible;
}

void PaymentWizard::advanceToPayment() {
  enterPaymentStep();
  // The banner goes without a count until the queue's is read.
  spawn("offlineQueuedCount", [module = module_, shared = shared_, &window = window_] {
    const std::int64_t queued = module->OfflineQueuedCount(qb::Context::Background());
    {
      std::lock_guard lock(shared->mu);
      shared->offlineQueued = queued;
    }
    window.RequestRedraw();
  });
}

// Discards any tender entered earlier: the state is rebuilt from the cart's current payable amount
// each time this step is entered.
void PaymentWizard::enterPaymentStep() {
  step_ = kPaymentStep;
  offlineQueued_ = 0;
  paymentState_ = checkout::NewPaymentState(module_->Payable().Amount, methods_);
  methodFields_.clear();
  useRemainingBtns_.clear();
  // Sized by the visible methods: four methods with one hidden count as three.
  topUpTender(visibleMethods().size());
  // The remaining amount starts at the whole total.
  paymentState_->Splits.clear();
  // The toggle and the payment state both hold this choice, so they are reset together.
  storeCreditToggle_.Value = false;
  paymentState_->StoreCreditApplied = {};
  paymentState_->UseStoreCredit = false;
  invalidate();
}

toolkit::Dimensions PaymentWizard::LayoutInline(toolkit::Context& ctx, const toolkit::Theme& theme) {
  droppedAppPay_.reset();
  // The flag is cleared before Start runs, and this comes before the active check, so a pending
  // restart can reopen a closed wizard.
  if (std::exchange(restartPending_, false)) Start();
  // While the wizard is inactive, staged results stay in shared_ until the next Start takes them.
  if (!active_) return {};
  // Applied before input is handled, so events and drawing in this frame work on the same state.
  applyStaged();
  tickCustomerQR();
  handleEvents(ctx);
  const toolkit::Point size = ctx.constraints.max;
  toolkit::FillRounded(ctx, toolkit::Rect::FromSize({}, size), static_cast<float>(ctx.Dp(14)),
                       components::P(theme).Surface);
  toolkit::Inset{.top = 20, .right = 24, .bottom = 20, .left = 24}.Layout(ctx, [&](toolkit::Context& c) {
    if (step_ == kCustomerStep) return layoutCustomerStep(c, theme);
    if (step_ == kPaymentStep) return layoutPaymentStep(c, theme);
    if (step_ == kConfirmStep) return layoutConfirmStep(c, theme);
    if (step_ == kScanStep && appPay_) return appPay_->layout(c, theme);
    return toolkit::Dimensions{};
  });
  // Reports the full space offered, whatever the step's content used, matching the background
  // painted above.
  return {.size = size};
}

std::unique_ptr<PaymentFlow> NewPaymentFlow(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                                            logging::Logger logger) {
  return std::make_unique<PaymentWizard>(std::move(module), host, std::move(logger));
}

}  // namespace qb::payment_panel
