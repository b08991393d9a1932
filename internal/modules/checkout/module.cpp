/*
 * Builds the checkout engine over the sign-in and cloud-link modules, runs it and takes it down.
 * Start fills one Services object step by step, stores it in services_ in one go, then starts the
 * void engine and the background tasks. The service getters read that slot through built(), so a
 * caller gets either nothing or a finished, hydrated service. The background work is bound by the
 * context own_ and the group tasks_: Stop cancels the first, then waits on the second. Init must
 * run before Start, which uses the offline queue that Init makes.
 */
#include "internal/modules/checkout/module.h"

#include <chrono>
#include <utility>

#include "internal/clock/real_clock.h"
#include "internal/clock/wakeup.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/cart/payable_per_revision.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/tabs/draft_tab_repo.h"
#include "internal/modules/checkout/module_services.h"
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"
#include "internal/modules/checkout/orders/server_driven_driver.h"
#include "internal/modules/checkout/reference/sign_in.h"
#include "internal/modules/checkout/reference/store_configs.h"
#include "internal/modules/checkout/voids/inbox/void_inbox.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/records/void_repo.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/print/stations/failover/failover_manager.h"
#include "internal/modules/print/stations/station_board.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/modules/telemetry/safe_go.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;

// Wait before the first catalogue pass, counted from the start of the loop, not from sign-in.
constexpr clock::Duration kFirstCatalogueSync = 30s;
// Wait between passes, counted from the end of one to the start of the next.
constexpr clock::Duration kCatalogueSyncInterval = 15min;

std::shared_ptr<clock::Clock> OrRealClock(std::shared_ptr<clock::Clock> clock) {
  return clock ? std::move(clock) : std::make_shared<clock::RealClock>();
}

}  // namespace

// cartPayable_ is built from the member cart_, not from the parameter, which has been moved from
// by then. This relies on cart_ being declared before cartPayable_ in the class, since members are
// initialized in declaration order.
Module::Module(std::shared_ptr<checkout::Cart> cart, std::shared_ptr<DraftTabManager> tabs,
               std::shared_ptr<auth::Module> auth, std::shared_ptr<connect::Module> connect, ModuleOptions options)
    : auth_(std::move(auth)),
      connect_(std::move(connect)),
      cart_(std::move(cart)),
      cartPayable_(cart_ ? std::make_unique<PayablePerRevision>(*cart_) : nullptr),
      draftTabs_(std::move(tabs)),
      clock_(OrRealClock(std::move(options.Clock))),
      placeLimit_(options.PlaceLimit) {}

// Covers a module destroyed without Stop. After a Stop the subscription is already cleared, while
// cancel_ and Close run a second time. The tasks capture `this`, so they must end before the
// members go.
Module::~Module() {
  if (unsubscribeSignIn_) unsubscribeSignIn_();
  if (cancel_) cancel_();
  tasks_.Close();
}

std::shared_ptr<Module> NewModule(std::shared_ptr<auth::Module> auth, std::shared_ptr<connect::Module> connect,
                                  ModuleOptions options) {
  // Settles the clock here so that the tab manager and the module share one; the constructor then
  // finds it set and keeps it.
  options.Clock = OrRealClock(std::move(options.Clock));
  auto tabs = std::make_shared<DraftTabManager>(options.Clock);
  return std::make_shared<Module>(std::make_shared<checkout::Cart>(), std::move(tabs), std::move(auth),
                                  std::move(connect), std::move(options));
}

Status Module::Init(const Context&, const core::ModuleDeps& deps) {
  logger_ = deps.Logger;
  bus_ = deps.EventBus;
  db_ = deps.Store;
  draftTabs_->SetRepo(std::make_shared<DraftTabRepo>(db_, logger_));
  draftTabs_->SetLogger(logger_);
  offline_ = std::make_shared<offline_orders::Repo>(db_);
  // Without a configuration the payment settings keep their defaults.
  if (deps.Config) posPaySettings_ = PosPaySettings::FromConfig(*deps.Config);
  return Ok();
}

Status Module::Start(const Context& ctx) {
  // Returning here leaves the service slots as they were and starts no task, so the service
  // getters go on giving nothing. Ok is returned so that the lack of either module does not fail
  // the whole start.
  if (!auth_ || !connect_) {
    logger_.Warn("auth or connect module not set — checkout cannot function");
    return Ok();
  }

  // A failed load is only logged: the till starts without the parked tabs rather than not at all.
  if (auto loaded = draftTabs_->LoadFromStore(ctx); !loaded) {
    logger_.Error("load persisted draft tabs failed", {{"error", loaded.error()}});
  } else if (const std::size_t count = draftTabs_->Count(); count > 0) {
    logger_.Info("restored draft tabs from store", {{"count", count}});
  }
  // A row a crash left "syncing" is sent again by the offline-order sync.
  if (auto reset = offline_->ResetSyncing(ctx); !reset) {
    logger_.Warn("reset stuck offline orders failed", {{"error", reset.error()}});
  }

  auto built = std::make_shared<Services>();
  // Takes the cart, database and clock by reference, so these must outlive it. The order service
  // below receives the same object as its journal.
  built->activeCart = std::make_shared<ActiveCart>(*cart_, *db_, *clock_, logger_);
  built->activeCart->Restore(ctx);

  const std::shared_ptr<auth::AuthState>& state = auth_->State();
  const std::shared_ptr<connect::APIClient> client = connect_->APIClient();
  const std::shared_ptr<connect::StationSync> stationSync = connect_->StationSync();
  // One sign-in object is shared by the order, payment, customer, fulfillment, coupon and receipt
  // services, so they all act for the same staff member and store.
  const std::shared_ptr<SignIn> signIn = NewAuthSignIn(state, client);
  // A reply that names no store is the paired store's configuration.
  auto homeStore = [credentials = connect_->AuthStore()] {
    if (!credentials) return std::string();
    auto paired = credentials->Load(Context::Background());  // served from memory once read
    return paired ? paired->StoreID : std::string();
  };
  built->storeConfigs = std::make_shared<StoreConfigs>(stationSync, homeStore);
  built->productStore = std::make_shared<CheckoutProductStore>(db_, state, client, logger_);
  built->search = std::make_shared<SearchService>(built->productStore, state, client, logger_);
  // The TaxRules callback looks the rules up on each call, so a configuration fetched later counts
  // without rebuilding the service.
  built->orders = std::make_shared<OrderService>(OrderServiceDeps{
      .SignIn = signIn,
      .Bus = bus_,
      .Logger = logger_,
      .Reachability = connect_->Reachability(),
      .TaxRules = [configs = built->storeConfigs](std::string_view store_id) { return configs->TaxRules(store_id); },
      .Queue = offline_,
      .Clock = clock_,
      .PlaceLimit = placeLimit_,
      .Journal = built->activeCart,
  });
  built->settler = std::make_shared<SaleSettler>(*built->orders, *cart_, *db_, *clock_, bus_, logger_);
  // Only remembered here: the settling task can start no earlier than tasks_.Open() below.
  const bool toSettle = built->settler->Load(ctx);
  auto posPay = std::make_shared<PosPayService>(
      [state] { return state->Analytics(); }, NewAPIClientPosPayAPI(client),
      [orders = built->orders] { return orders->isOffline(); }, [signIn] { return signIn->StoreID(); },
      posPaySettings_.Storefronts);
  built->payment = std::make_shared<PaymentService>(signIn, db_, logger_);
  built->customers = std::make_shared<CustomerService>(signIn, db_, logger_);
  built->fulfillment = std::make_shared<FulfillmentService>(signIn, db_, logger_);
  built->terminal = std::make_shared<ServerDrivenStripeDriver>(NewAPICardReaderTransport(client), logger_);

  // Hydrated before services_.Store, so a screen that obtains one of these three services never
  // sees it before its hydration has run.
  built->payment->Hydrate(ctx);
  built->fulfillment->Hydrate(ctx);
  built->customers->Hydrate(ctx);

  built->coupons = std::make_shared<CouponService>(signIn, logger_);

  // Without a spooler built->receipt stays null, and Receipt() then gives nothing even after
  // Start.
  if (receiptSpooler_ != nullptr) {
    ReceiptServiceDeps receiptDeps;
    receiptDeps.Spooler = receiptSpooler_;
    receiptDeps.SignIn = signIn;
    receiptDeps.Logger = logger_;
    receiptDeps.StationSync = stationSync;
    receiptDeps.HomeStore = homeStore;
    receiptDeps.ProductStore = built->productStore;
    receiptDeps.Clock = clock_;
    built->receipt = std::make_shared<ReceiptService>(std::move(receiptDeps));
    startStationRouting(*built->receipt);
    logger_.Info("receipt service initialized");
  } else {
    logger_.Warn("receipt spooler is nil — receipt printing will be disabled");
  }
  // Before the services are out: a fetch they start runs under it.
  auto [own, cancel] = WithCancel(ctx);
  cancel_ = std::move(cancel);
  own_ = own;
  // From here on the getters give out the services. The object must be complete by now, since the
  // slot holds it as const and readers may already be using it.
  services_.Store(built);
  posPay_.Store(std::move(posPay));

  // The same dependencies serve the void manager and the inbox, which keeps both on one backend
  // and store.
  const VoidDeps voids = voidDeps(built->productStore);
  auto manager = std::make_shared<VoidManager>(voids, voidRepo(db_), bus_, logger_, clock_);
  manager->Start(ctx);
  UseVoids(std::move(manager));
  auto inbox = std::make_shared<checkout::VoidInbox>(voidInboxDeps(voids), bus_, logger_, clock_);
  inbox->Start(ctx);
  UseVoidInbox(std::move(inbox));

  // Must come before the go() calls below, which run their tasks on this group.
  tasks_.Open();
  // The loop gets its own copy of the context and a share of the catalogue; `this` stays valid
  // because closing tasks_ waits for the loop.
  go("checkout.backgroundProductSync",
     [this, own = own, catalogue = built->productStore] { catalogueLoop(own, catalogue); });
  go("checkout.persistActiveCart", [own = own, active = built->activeCart] { active->Run(own); });
  if (toSettle) {
    // `orders` is not used in the body: the settler was handed the order service by dereference,
    // not as a shared pointer, so the capture keeps it alive while the settler runs.
    go("checkout.settleSales", [own = own, settler = built->settler, orders = built->orders] { settler->Run(own); });
  }

  // Before the first sale at a store whose configuration the till does not
  // hold, it asks for it.
  if (bus_) {
    // Subscribed before the direct call below, so a sign-in between the two is not missed. If both
    // ask, the checks in FetchStoreConfig let only one fetch through.
    unsubscribeSignIn_ = events::Subscribe(*bus_, kiosk::kUserLoggedIn,
                                           [this](const Context&, const std::shared_ptr<const kiosk::UserLoggedInPayload>&) {
                                             FetchStoreConfig();
                                             return Ok();
                                           });
  }
  // Covers staff who were signed in before the subscription existed.
  FetchStoreConfig();

  logger_.Info("checkout module started");
  return Ok();
}

// On false the task will never run, so a caller that set state for the task to clear must undo it
// itself, as FetchStoreConfig does.
bool Module::go(std::string name, std::function<void()> task) {
  if (auto started = telemetry::SafeGo(tasks_, logger_, name, std::move(task)); !started) {
    logger_.Error("background task not started", {{"task", name}, {"error", started.error()}});
    return false;
  }
  return true;
}

Status Module::Stop(const Context&) {
  // Goes first so that no sign-in starts a new fetch during the shutdown. The exchange empties the
  // member, which keeps the destructor from unsubscribing again.
  if (unsubscribeSignIn_) std::exchange(unsubscribeSignIn_, nullptr)();
  if (auto inbox = VoidInbox()) inbox->Stop();
  if (auto manager = Voids()) manager->Stop();
  if (auto failover = failover_.Load()) failover->Stop();
  if (auto board = stationBoard_.Load()) board->Stop();
  // The receipt service's awaited relays end after the board.
  if (auto built = services(); built && built->receipt) built->receipt->Stop();
  // Cancelling must precede Close: the catalogue loop ends only when its wait is cut short, and
  // Close waits for it. The services stay published, so getters still return them after Stop.
  if (cancel_) cancel_();
  tasks_.Close();
  logger_.Info("checkout module stopped");
  return Ok();
}

void Module::catalogueLoop(const Context& ctx, const std::shared_ptr<CheckoutProductStore>& catalogue) {
  clock::Wakeup wake;  // never offered: only its deadline wakes the loop
  clock::Duration wait = kFirstCatalogueSync;
  // Each wait starts when the previous pass has ended.
  while (wake.WaitUntil(ctx, *clock_, clock_->SteadyNow() + wait)) {
    // Set before the store check, so a skipped pass also waits the full interval. With no store
    // selected at 30 s, the next try comes at about 15 min 30 s, even if staff sign in at 40 s.
    wait = kCatalogueSyncInterval;
    if (!catalogue || !auth_->State()->Store()) continue;
    // A failed sync does not end the loop or shorten the wait; the next pass simply tries again.
    if (auto synced = catalogue->Sync(ctx); !synced) {
      logger_.Warn("background checkout product sync failed (continuing with cached data)",
                   {{"error", synced.error()}});
    } else {
      logger_.Debug("background checkout product sync succeeded", {{"count", catalogue->Count(ctx)}});
    }
  }
}

void Module::UseStationRouting(std::shared_ptr<print::failover::FailoverManager> failover,
                               std::shared_ptr<print::StationBoard> board) {
  failover_.Store(std::move(failover));
  stationBoard_.Store(std::move(board));
}

// Picks one service by member pointer, as in built(&Services::search). The local copy of the slot
// keeps the whole set alive while the member is copied, and the result shares ownership of that
// service alone.
template <typename T>
std::shared_ptr<T> Module::built(std::shared_ptr<T> Services::*service) const {
  const auto services = this->services();
  return services ? (*services).*service : nullptr;
}

std::shared_ptr<SearchService> Module::Search() const { return built(&Services::search); }
std::shared_ptr<OrderService> Module::Orders() const { return built(&Services::orders); }
std::shared_ptr<PaymentService> Module::Payment() const { return built(&Services::payment); }
std::shared_ptr<TerminalDriver> Module::Terminal() const { return built(&Services::terminal); }
std::shared_ptr<ReceiptService> Module::Receipt() const { return built(&Services::receipt); }
std::shared_ptr<CustomerService> Module::Customers() const { return built(&Services::customers); }
std::shared_ptr<FulfillmentService> Module::Fulfillment() const { return built(&Services::fulfillment); }
std::shared_ptr<CouponService> Module::Coupons() const { return built(&Services::coupons); }

// Works the figure out afresh for the given snapshot and leaves the cached one for the till's cart
// alone.
CartPayable Module::Payable(const CartSnapshot& sale) const { return cartPayable(taxRules(), sale); }

// Needs a module built with a cart, since cartPayable_ is null otherwise.
CartPayable Module::Payable() const { return cartPayable_->For(taxRules()); }

std::optional<SettleNotice> Module::LastSalesNotice() const {
  const std::shared_ptr<const Services> built = services();
  return built ? built->settler->Notice() : std::nullopt;
}

void Module::DismissLastSalesNotice(const Context& ctx) const {
  if (const std::shared_ptr<const Services> built = services()) built->settler->Dismiss(ctx);
}

void Module::LastSaleSeen(const Context& ctx) const {
  if (const std::shared_ptr<const Services> built = services()) built->activeCart->LastSaleSeen(ctx);
}

bool Module::IsOnline() const {
  const auto reachability = connect_ ? connect_->Reachability() : nullptr;
  // With no link to ask, the answer is online, so a till without the cloud module is not shown as
  // cut off.
  return reachability ? reachability->Online() : true;
}

std::int64_t Module::OfflineQueuedCount(const Context& ctx) const {
  if (!offline_) return 0;
  // A failed count also gives 0, so 0 does not prove that the queue is empty.
  return offline_->CountPending(ctx).value_or(0);
}

StoreConfigState Module::SelectedStoreConfig() const {
  const std::shared_ptr<StoreConfigs> configs = built(&Services::storeConfigs);
  const std::string store = storeID();
  // Holding is checked before the fetch flag, so a configuration that has arrived reads as kHeld
  // even while its task is still finishing.
  if (!configs || store.empty() || configs->Holds(store)) return StoreConfigState::kHeld;
  return fetchingConfig_ ? StoreConfigState::kFetching : StoreConfigState::kMissing;
}

void Module::FetchStoreConfig() {
  const std::shared_ptr<StoreConfigs> configs = built(&Services::storeConfigs);
  const std::string store = storeID();
  // The exchange stands last so that the flag is raised only when a fetch will follow; an early
  // return after raising it would block later fetches. Being atomic, it lets one of two
  // simultaneous callers through.
  if (!configs || store.empty() || configs->Holds(store) || fetchingConfig_.exchange(true)) return;
  auto changed = [this] {
    if (bus_) (void)events::Publish(*bus_, own_, kStoreConfigChanged);  // a full bus drops it
  };
  // Announced after the flag is up, so a listener that asks now reads kFetching.
  changed();
  // The store ID is fixed at the call: a switch of store meanwhile does not change what this task
  // fetches.
  const bool started = go("checkout.fetchStoreConfig", [this, configs, store, changed] {
    if (Status fetched = configs->Fetch(own_, store); !fetched) {
      logger_.Warn("no store configuration for the selected store", {{"store_id", store}, {"error", fetched.error()}});
    }
    // Lowered before the announcement, on success and failure alike, so listeners read the
    // outcome, kHeld or kMissing, and not kFetching.
    fetchingConfig_ = false;
    changed();
  });
  // No task will lower the flag in this case. Left up, it would turn away each later fetch and
  // hold the state at kFetching.
  if (!started) {
    fetchingConfig_ = false;
    changed();
  }
}

std::string Module::storeID() const {
  const auto store = auth_ ? auth_->State()->Store() : std::nullopt;
  return store ? store->ID : std::string();
}

std::optional<connect::TaxRulesetWire> Module::taxRules() const {
  const std::shared_ptr<StoreConfigs> configs = built(&Services::storeConfigs);
  // Without the store's configuration nothing can be sold there; the cart
  // still shows its own total.
  if (!configs) return std::nullopt;
  // Flattens two layers: a failed lookup and a store without rules both come out as none. The
  // order service's own callback passes the lookup's result on instead, so an error is not lost
  // there.
  return configs->TaxRules(storeID()).value_or(std::nullopt);
}

std::string Module::storeCurrency() const {
  const auto store = auth_ ? auth_->State()->Store() : std::nullopt;
  return store ? store->Currency : std::string();
}

}  // namespace qb::checkout
