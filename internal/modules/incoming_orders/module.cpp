/*
 * Wires the online order monitor together and runs its life cycle. Init takes over the core's
 * dependencies and builds the parts that need no cloud link; an enabled Start builds the rest,
 * subscribes to the bus and only then starts the loops. The tracker, the count poller and the
 * WebSocket client share the event bus with the handlers here, which turn its events into alerts,
 * a pending count, refreshes and prefetches. Several parts and all loops hold plain pointers to
 * objects the module owns, so shutdown has to end the loops before anything else goes.
 */
#include "internal/modules/incoming_orders/module.h"

#include "internal/clock/real_clock.h"
#include "internal/config/provider.h"
#include "internal/events/topic.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/incoming_orders/polling/count_poller.h"
#include "internal/modules/incoming_orders/polling/hours_gate.h"
#include "internal/modules/incoming_orders/alerts/notifier.h"
#include "internal/modules/incoming_orders/socket/orders_ws.h"
#include "internal/modules/incoming_orders/polling/paired_store.h"
#include "internal/modules/incoming_orders/polling/pairing_gate.h"
#include "internal/modules/incoming_orders/polling/prefetcher.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/modules/incoming_orders/alerts/sound_player.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/polling/tracker.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/desktop.h"
#include "internal/platform/key_store.h"
#include "internal/platform/notifications/notifications.h"
#include "internal/protect/protector.h"

namespace qb::incoming_orders {
namespace {

// Differs from the tracker's pages of 50; the module tests tell the two kinds of listing apart by
// this size.
constexpr std::int64_t kPrefetchPageSize = 25;
// Stands in for the file name in messages when the core gave no configuration file, so that no
// message ends in an empty name.
constexpr std::string_view kConfigPathUnavailable = "(config file path unavailable)";

}  // namespace

// A sentinel, so that callers recognise it with Is instead of comparing texts. Start and StoreID
// both return it.
const Error ErrConnectModuleNotSet = Error::Sentinel("connect module not set");

// Turns "enabled" into "incoming_orders.enabled". Only messages need the long form: cfg_ is read
// with the short key.
std::string QualifiedKey(std::string_view key) { return "incoming_orders." + std::string(key); }

Module::Module(ModuleOptions options) : options_(std::move(options)) {}

// Follows the order of Stop but leaves the audio output alone. After a Stop the list of
// subscriptions is empty, so none is dropped twice.
Module::~Module() {
  // Stop may not have run: nothing may call back into a module that goes.
  if (cancel_) cancel_();
  // Has to come before the members go, since the loops hold plain pointers to them.
  tasks_.Close();
  for (auto& unsubscribe : unsubscribes_) unsubscribe();
}

// Keeps the dependencies and fills the gaps in the options, so an object passed in by a test stays
// in use. It starts no loop and subscribes to nothing, which is why a disabled module can go
// through it too. The logger is taken first because the key store and the parts below are built
// with it.
Status Module::Init(const Context&, const core::ModuleDeps& deps) {
  logger_ = deps.Logger;
  bus_ = deps.EventBus;
  cfg_ = deps.Config;
  configFile_ = deps.ConfigFile;
  db_ = deps.Store;
  appVersion_ = deps.AppVersion;
  if (!connect_) {
    // Without it Start reports the missing cloud link.
    if (auto connect = deps.Require<connect::Module>("connect")) connect_ = *std::move(connect);
  }
  if (!options_.Clock) options_.Clock = std::make_shared<clock::RealClock>();
  if (!options_.Desktop) options_.Desktop = platform::NewDesktop();
  if (!options_.Notifications) options_.Notifications = notifications::NewDesktopNotifications("Quarn Brenk");

  // Has to be set before the cache is built, as the protector that seals the journal takes its key
  // from here.
  if (!options_.Keys) options_.Keys = platform::NewKeyStore(logger_);

  // The journal holds the passes' resolution tokens, so it is written sealed.
  cache_ = std::make_shared<incoming_orders::Cache>(
      db_, logger_, options_.Clock, std::make_shared<protect::Protector>(options_.Keys, std::string(kJournalKeyName)));
  notifier_ = std::make_unique<notifier>(cfg_, logger_, options_.Notifications);
  sound_ = std::make_unique<soundPlayer>(cfg_, logger_);
  return Ok();
}

// Without a configuration the monitor counts as disabled. Start, HealthCheck and TestAlert all ask
// here, so they agree on the answer.
bool Module::enabled() const { return cfg_ && cfg_->GetBool("enabled"); }

std::string Module::configPath() const {
  return configFile_.empty() ? std::string(kConfigPathUnavailable) : configFile_;
}

// Disabled is a normal outcome: it logs a warning and returns success with tracker, service and
// prefetcher still absent. Otherwise the order is fixed: the handlers use the built parts without
// null checks, and they must be in place before a loop can publish its first event.
Status Module::Start(const Context& ctx) {
  if (!enabled()) {
    logger_.Warn("incoming orders module NOT started — disabled by config",
                 {{"key", QualifiedKey("enabled")},
                  {"config_file", configPath()},
                  {"effect", "no order alerts, sounds, notifications or tray badge"}});
    return Ok();
  }
  // Checked before anything is built, so a failed Start leaves no loops and no subscriptions
  // behind.
  if (!connect_ || !connect_->APIClient()) return Fail(ErrConnectModuleNotSet);
  // The loops get a context of their own below the caller's, so Stop can end them even while the
  // caller's context lives on.
  auto [loops, cancel] = WithCancel(ctx);
  cancel_ = std::move(cancel);
  build();
  subscribe();
  startTasks(loops);
  logger_.Info("incoming orders module started");
  return Ok();
}

// Creates the parts in the order of their dependencies: the service before the tracker and
// prefetcher that read through it, the tracker and the hours gate before the alerter. Nothing runs
// yet. The clock is passed on by reference and stays valid because options_ is the first member
// and so is destroyed last.
void Module::build() {
  std::shared_ptr<connect::APIClient> client = connect_->APIClient();
  clock::Clock& clock = *options_.Clock;
  auto storeID = [this](const Context& ctx) { return StoreID(ctx); };

  service_ = std::make_shared<incoming_orders::Service>(client, logger_);
  tracker_ = std::make_shared<incoming_orders::Tracker>(service_.get(), storeID, bus_, logger_, clock);
  // The callback can name the prefetcher although it is built only afterwards:
  // onListMayHaveChanged looks the members up when it is called and skips an absent one.
  poller_ = std::make_unique<poller>(
      [client](const Context& ctx, std::string_view store) { return client->GetIncomingOrderCount(ctx, store); },
      storeID, bus_, cfg_, logger_, clock, [this] { onListMayHaveChanged(); });
  prefetch_ = std::make_shared<Prefetcher>(service_.get(), cache_.get(), storeID, logger_,
                                           std::vector<std::string>(prefetchFilters.begin(), prefetchFilters.end()),
                                           kPrefetchPageSize, clock);
  wsClient_ = std::make_unique<ordersWSClient>(client, connect_->AuthStore(), bus_, logger_, appVersion_,
                                               options_.Clock);
  hours_ = std::make_unique<HoursGate>(
      [client](const Context& ctx, std::string_view store) { return client->GetOperatingHours(ctx, store); }, storeID,
      logger_, clock);
  // Only the not-paired error counts as unpaired. With store "42" the answer is true, with
  // ErrDeviceNotPaired false, and with any other error, such as credentials that fail to load,
  // true again, so such a failure does not hold the loops back as if no store existed.
  pairing_ = std::make_unique<pairingGate>([this](const Context& ctx) {
    Result<std::string> store = StoreID(ctx);
    return store || !Is(store.error(), connect::ErrDeviceNotPaired);
  });
  alerter_ = std::make_unique<alerter>(tracker_.get(), sound_.get(), cfg_, logger_, clock, [this] { return IsMuted(); });
  // Captures the plain pointer of the gate built above. The alerter is declared after hours_ and
  // is therefore destroyed before it.
  alerter_->setLoudAllowed([hours = hours_.get()] { return hours->AllowsLoudAlert(); });
  alerter_->setOnEscalate([this](AlertLevel level, const std::vector<IncomingOrderEntry>& entries) {
    onAlertEscalated(level, entries);
  });
}

void Module::refreshAndPrefetch() {
  tracker_->TriggerRefresh();
  prefetch_->Trigger();
}

// Registers the handlers and keeps each unsubscribe function for Stop or the destructor. They
// capture the module itself, so none may stay registered once it is gone. Without a bus nothing is
// registered.
void Module::subscribe() {
  if (!bus_) return;
  events::Bus& bus = *bus_;
  auto keep = [this](events::UnsubscribeFunc unsubscribe) { unsubscribes_.push_back(std::move(unsubscribe)); };
  keep(events::Subscribe(bus, kNewOrders, [this](const Context&, const NewOrdersPayload& p) {
    // The pointer refers to the entry inside the payload and is good only during this call; an
    // event without an entry passes null.
    raiseAlert(p.Delta, p.Total, p.Channel, p.Entry ? &*p.Entry : nullptr);
    return Ok();
  }));
  keep(events::Subscribe(bus, kOrderReceived, [this](const Context&, const OrderReceivedPayload& p) {
    // Puts the pushed order into the tracker at once, before the refresh has fetched the list. An
    // event without an entry still triggers the refresh, which then finds the order.
    if (p.Entry) tracker_->Upsert(*p.Entry);
    refreshAndPrefetch();
    return Ok();
  }));
  keep(events::Subscribe(bus, kOrderProgress, [this](const Context&, const OrderProgressPayload&) {
    refreshAndPrefetch();
    return Ok();
  }));
  keep(events::Subscribe(bus, kCountChanged, [this](const Context&, const CountChangedPayload& p) {
    pendingCount_.store(static_cast<std::int32_t>(p.Count));
    return Ok();
  }));
  keep(events::Subscribe(bus, kWSStateChanged, [this](const Context&, const WSStatePayload& p) {
    // Only these two states matter. Any other, such as "connecting", leaves the poller's pace as
    // it is. On connecting, the lists are fetched again to pick up what changed while no push
    // could arrive.
    if (p.State == kWSConnected) {
      poller_->SetWSConnected(true);
      refreshAndPrefetch();
    } else if (p.State == kWSDisconnected) {
      poller_->SetWSConnected(false);
    }
    return Ok();
  }));
  keep(events::Subscribe(bus, kActionableChanged, [this](const Context&, const ActionableChangedPayload& p) {
    pendingCount_.store(static_cast<std::int32_t>(p.Count));
    // The set of orders the alerter watches has changed, so it is woken to look again.
    alerter_->Wake();
    return Ok();
  }));
  // A pairing starts the cloud link's connection.
  keep(events::Subscribe(bus, connect::kConnectionChanged, [this](const Context&, const std::string&) {
    pairing_->Recheck();
    return Ok();
  }));
  keep(events::Subscribe(bus, kOrderActedOn, [this](const Context&, const OrderActedOnPayload& p) {
    // Takes the order out at once, without waiting for a listing. The prefetch follows because the
    // cached lists still show the order as it was; the expiry handler below leaves them alone.
    tracker_->Remove(p.EntryID);
    prefetch_->Trigger();
    return Ok();
  }));
  keep(events::Subscribe(bus, kOrderExpired, [this](const Context&, const OrderExpiredPayload& p) {
    tracker_->Remove(p.EntryID);
    return Ok();
  }));
}

// Five loops wait at the pairing gate on their own tasks, so Start returns without waiting for a
// pairing. The alerter is not gated, as it works from the tracker and asks the backend nothing
// itself.
void Module::startTasks(const Context& ctx) {
  // The loops that ask about the store start once the till is paired.
  auto paired = [gate = pairing_.get(), ctx](auto loop) {
    return [gate, ctx, loop] {
      if (gate->WaitPaired(ctx)) loop(ctx);
    };
  };
  go("incoming_orders.prefetch", paired([prefetch = prefetch_.get()](const Context& c) { prefetch->Run(c); }));
  go("incoming_orders.poller", paired([poll = poller_.get()](const Context& c) { poll->run(c); }));
  go("incoming_orders.ws", paired([ws = wsClient_.get()](const Context& c) { ws->Run(c); }));
  go("incoming_orders.tracker", paired([tracker = tracker_.get()](const Context& c) { tracker->Run(c); }));
  go("incoming_orders.hours", paired([hours = hours_.get()](const Context& c) { hours->Run(c); }));
  go("incoming_orders.alerter", [alert = alerter_.get(), ctx] { alert->Run(ctx); });
}

// A task that cannot be started is logged and nothing more: Start still succeeds and the other
// loops run.
void Module::go(std::string name, std::function<void()> loop) {
  // Counted by the group until the loop returns, a panic included.
  if (Status started = telemetry::SafeGo(tasks_, logger_, name, std::move(loop)); !started) {
    logger_.Error("background task not started", {{"task", name}, {"error", started.error()}});
  }
}

// The context is cancelled first so that the loops leave their waits, and Close then waits for
// them. The audio output is closed last because the alerter loop uses it. The checks let a module
// stop that was disabled or never started.
Status Module::Stop(const Context&) {
  if (cancel_) cancel_();
  tasks_.Close();
  for (auto& unsubscribe : unsubscribes_) unsubscribe();
  unsubscribes_.clear();
  if (sound_) sound_->close();
  logger_.Info("incoming orders module stopped");
  return Ok();
}

// A missing WebSocket client means that build has not run. A lost socket is no fault here, since
// the count poller goes on without it; hence "polling" is healthy as well.
core::HealthStatus Module::HealthCheck() {
  if (!enabled()) return {core::kHealthOK, "disabled"};
  if (!wsClient_) return {core::kHealthDegraded, "not started"};
  if (wsClient_->State() == kWSConnected) return {core::kHealthOK, "websocket connected"};
  return {core::kHealthOK, "polling"};
}

Result<std::string> Module::StoreID(const Context& ctx) const {
  if (!connect_ || !connect_->AuthStore()) return Fail(ErrConnectModuleNotSet);
  // The qualified name is needed: a plain pairedStoreID would find the member function of that
  // name, which takes no arguments.
  return incoming_orders::pairedStoreID(ctx, *connect_->AuthStore());
}

// For the links, which need a store or nothing: an unpaired till and a load error both end as "".
// Callers that must tell them apart use StoreID.
std::string Module::pairedStoreID() const {
  if (!connect_) return "";
  return StoreID(Context::Background()).value_or("");
}

void Module::onListMayHaveChanged() {
  if (tracker_) tracker_->TriggerRefresh();
  if (prefetch_) prefetch_->Trigger();
}

}  // namespace qb::incoming_orders
