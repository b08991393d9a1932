/*
 * Links the till to its cloud backend: builds the REST client, credentials store, WebSocket client
 * and sync workers once, then runs three loops over them while the till is paired. Init comes
 * first, as Start and the loops use what it creates. Both start methods go through startLoops and
 * go, which counts each loop so that stopLoops can wait for zero. lifecycleMu_ serialises starts
 * and stops, loopsMu_ guards the count and the loops' context. A revocation can arrive on a loop
 * itself, so it cancels without the lifecycle lock and without waiting.
 */
#include "internal/modules/connect/module.h"

#include "internal/clock/pacer.h"
#include "internal/clock/real_clock.h"
#include "internal/clock/ticker.h"
#include "internal/config/file_provider.h"
#include "internal/config/keys.h"
#include "internal/config/provider.h"
#include "internal/events/topic.h"
#include "internal/httpx/client.h"
#include "internal/modules/connect/activity_upload.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/mirrors/asset_sync.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/mirrors/batch_sync.h"
#include "internal/modules/connect/mirrors/collection_sync.h"
#include "internal/modules/connect/ws/device_name.h"
#include "internal/modules/connect/diagnostics_collector.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/mirrors/label_writeback.h"
#include "internal/modules/connect/mirrors/material_sync.h"
#include "internal/modules/connect/printer_sync.h"
#include "internal/modules/connect/mirrors/product_sync.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/client/seconds_text.h"
#include "internal/modules/connect/store_config/receipt_logo.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/connect/ws/ws_dispatch.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/urlx/parts.h"

namespace qb::connect {
namespace {

constexpr const char* kCredentialsUnreadable = "device credentials unreadable: pair this till again";

using namespace std::chrono_literals;

constexpr auto kReachabilityInterval = 25s;
constexpr auto kServerDeviceIDFresh = 30s;
constexpr auto kPrinterRegistrationLimit = 30s;

// Only a positive setting counts: 60 gives 60 s, while 0, -5 or no value take the default. The
// section is already scoped to "connect", so its key is short; the default is looked up by the
// full key.
clock::Duration SyncInterval(const config::Provider& section) {
  const std::int64_t seconds = section.GetInt("sync_interval_seconds");
  const std::int64_t chosen = seconds > 0 ? seconds : config::DefaultInt("connect.sync_interval_seconds");
  return clock::Duration(std::chrono::seconds(chosen));
}

// Runs one step of the sync pass; a failure is logged and the pass goes on.
void Step(const logging::Logger& logger, std::string_view failure, const Status& outcome) {
  if (!outcome) logger.Warn(failure, {{"error", outcome.error()}});
}

// The callers have done their work by the time they announce it, so a failed publish is logged and
// not returned.
void PublishOrWarn(events::Bus& bus, const logging::Logger& logger, const Context& ctx,
                   const events::Topic<events::NoPayload>& topic) {
  if (auto published = events::Publish(bus, ctx, topic); !published) {
    logger.Warn("publish failed", {{"topic", topic.Key()}, {"error", published.error()}});
  }
}

}  // namespace

Module::Module(ModuleOptions options) : options_(std::move(options)) {}

// The loops hold a raw pointer to the module, so the last one must have ended before the members
// go away.
Module::~Module() { stopLoops(true); }

std::shared_ptr<Module> NewModule(ModuleOptions options) { return std::make_shared<Module>(std::move(options)); }

Status Module::Init(const Context& ctx, const core::ModuleDeps& deps) {
  logger_ = deps.Logger;
  bus_ = deps.EventBus;
  db_ = deps.Store;
  const std::shared_ptr<const config::Provider> section =
      deps.Config ? deps.Config : config::NewProvider({}, "")->Sub("connect");
  baseURL_ = APISettings::FromConfig(*section).base_url;
  syncInterval_ = SyncInterval(*section);
  appVersion_ = deps.AppVersion;
  deviceID_ = deps.DeviceID;
  clock_ = options_.Clock ? options_.Clock : std::make_shared<clock::RealClock>();

  auto keys = options_.Keys ? options_.Keys : platform::NewKeyStore(logger_);
  authStore_ = std::make_shared<connect::AuthStore>(
      db_, std::make_shared<protect::Protector>(std::move(keys), "device-credentials"), clock_);
  apiClient_ = std::make_shared<connect::APIClient>(baseURL_, authStore_, logger_, appVersion_,
                                                    options_.HttpClient ? options_.HttpClient : httpx::NewClient(),
                                                    clock_);
  reachability_ = NewReachability(bus_, logger_, clock_);
  apiClient_->SetReachability(reachability_);

  wsClient_ = std::make_shared<connect::WSClient>(baseURL_, authStore_, bus_, logger_, appVersion_, clock_);
  wsClient_->SetRefreshToken([api = apiClient_](const Context& c) { return api->RefreshAccessToken(c); });

  productSync_ = std::make_shared<connect::ProductSync>(db_, apiClient_, logger_);
  materialSync_ = std::make_shared<connect::MaterialSync>(db_, apiClient_, logger_);
  assetSync_ = std::make_shared<connect::AssetSync>(db_, apiClient_, logger_);
  batchSync_ = std::make_shared<connect::BatchSync>(db_, apiClient_, logger_);
  collectionSync_ = std::make_shared<connect::CollectionSync>(db_, apiClient_, logger_);
  labelWriteback_ = std::make_shared<connect::LabelWriteback>(db_, apiClient_, logger_);
  materialLabelWriteback_ = std::make_shared<connect::MaterialLabelWriteback>(db_, apiClient_, logger_);

  stationSync_ = std::make_shared<connect::StationSync>(apiClient_, db_, logger_, NewReceiptLogoFetcher(*section));
  if (auto hydrated = stationSync_->Hydrate(ctx); !hydrated) {
    logger_.Warn("station hydrate failed", {{"error", hydrated.error()}});
  }

  deviceName_ = std::make_unique<connect::DeviceName>(db_, bus_, apiClient_, logger_);
  deviceName_->Hydrate(ctx);

  dispatch_ = std::make_unique<MessageDispatch>(
      bus_, logger_,
      DispatchReactions{
          .SetDeviceName = [this](std::string_view name) { deviceName_->Set(Context::Background(), name); },
          .ConfigUpdated = [this] { configUpdated(); },
          .DeviceRevoked = [this] { revoked(); },
      });
  // This handler and the diagnostics callback below hold raw pointers to objects the module owns.
  // They stay valid because the destructor ends the loops before the members are destroyed.
  wsClient_->SetMessageHandler([dispatch = dispatch_.get()](const Context& conn_ctx, const WSMessage& message) {
    dispatch->Handle(conn_ctx, message);
  });

  DiagnosticsOptions diagnostics{.store = db_, .logger = logger_};
  diagnostics.ApplyConfig(*section);
  diagnostics.peripherals = peripheralsFn_;
  diagnostics_ = std::make_unique<DiagnosticsCollector>(std::move(diagnostics));
  wsClient_->SetDiagnosticsFunc([collector = diagnostics_.get()](const Context& c) { return collector->Collect(c); });

  // Live for the life of the process, also while idle or stopped.
  bus_->Subscribe(print::kPrinterConfigChanged.Key(), [this](const Context&, const events::Event&) {
    startPrinterRegistration();
    return Ok();
  });
  apiClient_->SetOnPairingRevokedFn([this] { revoked(); });

  logger_.Info("connect module initialized",
               {{"base_url", urlx::WithoutQuery(baseURL_)}, {"sync_interval", SecondsText(syncInterval_)}, {"device_id", deviceID_}});
  return Ok();
}

// Returns Ok even when it starts nothing: without usable credentials the till stays idle until
// StartAfterPairing.
Status Module::Start(const Context& ctx) {
  auto credentials = authStore_->Load(ctx);
  if (!credentials) {
    if (Is(credentials.error(), ErrDeviceNotPaired)) {
      logger_.Info("device not paired, connect module idle");
    } else {
      // A key lost or replaced, or a data folder restored on another machine:
      // the till sells on, unpaired, until it is paired again.
      logger_.Error(kCredentialsUnreadable, {{"error", credentials.error()}});
    }
    return Ok();
  }
  {
    std::lock_guard lifecycle(lifecycleMu_);
    startLoops(ctx);
  }
  logger_.Info("connect module started");
  return Ok();
}

// Keeps the lifecycle lock while waiting, so no new set of loops starts before the old one has
// ended. Calling it from a loop would make that loop wait for itself.
Status Module::Stop(const Context&) {
  {
    std::lock_guard lifecycle(lifecycleMu_);
    stopLoops(true);
  }
  logger_.Info("connect module stopped");
  return Ok();
}

// Judges in order: built, paired, connected. An unpaired till or a socket in any state but
// connected is degraded; credentials that fail to load for another reason mean down.
core::HealthStatus Module::HealthCheck() {
  if (!authStore_) return {core::kHealthDown, "not initialized"};
  auto credentials = authStore_->Load(Context::Background());
  if (!credentials) {
    if (Is(credentials.error(), ErrDeviceNotPaired)) return {core::kHealthDegraded, "not paired"};
    return {core::kHealthDown, kCredentialsUnreadable};
  }
  const ConnectionState state = wsClient_->State();
  if (state == kStateConnected) return {core::kHealthOK, "connected"};
  return {core::kHealthDegraded, "websocket " + state};
}

void Module::SetPrintDeps(std::shared_ptr<print::PrinterRepo> printers, print::Spooler* label_spooler) {
  printerRepo_ = std::move(printers);
  spooler_ = label_spooler;
  // Needs the REST client and credentials store from Init. While printerSync_ is unset, the sync
  // pass and forgetPairing skip their printer steps.
  if (printerRepo_) printerSync_ = std::make_shared<PrinterSync>(printerRepo_, apiClient_, authStore_, logger_);
}

void Module::SetPeripheralsFunc(PeripheralsFunc peripherals) {
  peripheralsFn_ = peripherals;
  // Before Init the collector does not exist yet; Init hands it the function.
  if (diagnostics_) diagnostics_->SetPeripheralsFunc(std::move(peripherals));
}

void Module::SetPrintActivity(print::ActivityReports* activity) { printActivity_ = activity; }

void Module::SetReachability(std::shared_ptr<connect::Reachability> reachability) {
  reachability_ = std::move(reachability);
}

void Module::StartAfterPairing(const Context& ctx) {
  std::lock_guard lifecycle(lifecycleMu_);
  stopLoops(true);
  startLoops(ctx);
}

Status Module::Unpair(const Context& ctx) {
  std::lock_guard lifecycle(lifecycleMu_);
  // The loops end first, so none still uses the credentials while they are cleared.
  stopLoops(true);
  // On failure the name and the printer registrations are kept and nothing is announced, but the
  // loops stay stopped.
  if (auto cleared = authStore_->Clear(ctx); !cleared) return FailWrap(cleared.error(), "clear auth");
  forgetPairing(ctx);
  PublishOrWarn(*bus_, logger_, ctx, kDeviceRevoked);
  logger_.Info("device unpaired");
  return Ok();
}

bool Module::IsPaired() { return authStore_->Load(Context::Background()).has_value(); }

std::string Module::ServerDeviceID() {
  if (stationSync_) {
    if (std::string configured = stationSync_->DeviceID(); !configured.empty()) return configured;
  }
  if (!authStore_) return "";
  std::lock_guard lock(deviceIDMu_);
  const auto now = clock_->SteadyNow();
  // A default time means nothing was read yet. An ID read at 0 s is reused at 29 s; at 30 s the
  // test 30 < 30 fails and the credentials are read again.
  if (deviceIDAt_ != clock::SteadyTime{} && now - deviceIDAt_ < kServerDeviceIDFresh) return deviceIDCached_;
  // Emptied first, so that a failed load gives "", an answer kept for 30 s like any other.
  deviceIDCached_.clear();
  if (auto credentials = authStore_->Load(Context::Background())) deviceIDCached_ = credentials->DeviceID;
  deviceIDAt_ = now;
  return deviceIDCached_;
}

std::string Module::DeviceName() const { return deviceName_->Current(); }

void Module::SetDeviceName(const Context& ctx, std::string_view name) { deviceName_->Set(ctx, name); }

Status Module::Rename(const Context& ctx, std::string_view name) { return deviceName_->Rename(ctx, name); }

// Needs lifecycleMu_ held and the previous set ended: cancel_ is overwritten, and an older set
// could no longer be cancelled.
void Module::startLoops(const Context& parent) {
  auto [ctx, cancel] = WithCancel(parent);
  {
    // Stored before any loop starts, since a message on the new socket may ask for loopsCtx_ or
    // call cancel_ at once.
    std::lock_guard lock(loopsMu_);
    cancel_ = cancel;
    loopsCtx_ = ctx;
  }
  go("wsClient.Run", [this, ctx = ctx] { wsClient_->Run(ctx); });
  go("syncLoop", [this, ctx = ctx] { syncLoop(ctx); });
  go("reachabilityLoop", [this, ctx = ctx] { reachabilityLoop(ctx); });
}

void Module::go(std::string name, std::function<void()> loop) {
  {
    std::lock_guard lock(loopsMu_);
    // Counted here and not inside the task; otherwise a stop right after this call could see zero
    // before the loop had begun.
    ++running_;
  }
  telemetry::SafeGo(logger_, std::move(name), [this, loop = std::move(loop)] {
    // Counted down however the loop ends, a panic included.
    struct Done {
      Module* module;
      ~Done() {
        // Held while notifying, so that a waiting destructor cannot destroy the condition variable
        // before notify_all has returned.
        std::lock_guard lock(module->loopsMu_);
        --module->running_;
        module->loopsDone_.notify_all();
      }
    } done{this};
    loop();
  });
}

void Module::stopLoops(bool wait) {
  std::unique_lock lock(loopsMu_);
  if (cancel_) cancel_();
  // Waiting releases loopsMu_, which the ending loops need to count themselves down. With nothing
  // started the count is 0 and it returns at once.
  if (wait) loopsDone_.wait(lock, [this] { return running_ == 0; });
}

// Settles the device name, then runs the first pass at once instead of an interval later. A
// cancelled context makes Wait return false and ends the loop.
void Module::syncLoop(const Context& ctx) {
  deviceName_->Ensure(ctx);
  syncPass(ctx);
  // A pass slowed past the interval is not followed at once by another.
  clock::Pacer pacer(*clock_, syncInterval_);
  while (pacer.Wait(ctx)) syncPass(ctx);
}

// Does not look at ctx between steps: after a cancel the remaining ones are still called, so a
// quick stop depends on each giving up on a cancelled context.
void Module::syncPass(const Context& ctx) {
  Step(logger_, "product sync failed", productSync_->Sync(ctx));
  Step(logger_, "material sync failed", materialSync_->Sync(ctx));
  Step(logger_, "asset sync failed", assetSync_->Sync(ctx));
  Step(logger_, "batch sync failed", batchSync_->Sync(ctx));
  Step(logger_, "collection sync failed", collectionSync_->Sync(ctx));
  Step(logger_, "label writeback flush failed", labelWriteback_->Flush(ctx));
  Step(logger_, "material label writeback flush failed", materialLabelWriteback_->Flush(ctx));
  Step(logger_, "asset label writeback flush failed", assetSync_->FlushLabelWriteback(ctx));
  // Before the status upload, which covers registered printers, so a new printer can be reported
  // in the same pass.
  registerPrinters(ctx);
  Step(logger_, "station config sync failed", stationSync_->Sync(ctx));
  if (printerSync_) Step(logger_, "printer status sync failed", printerSync_->SyncStatuses(ctx));
  postHeartbeat(ctx);
}

void Module::postHeartbeat(const Context& ctx) {
  HeartbeatRequest request;
  request.AppVersion = appVersion_;
  request.Diagnostics = diagnostics_->Collect(ctx);
  auto reply = apiClient_->PostHeartbeat(ctx, request);
  if (!reply) {
    logger_.Warn("heartbeat failed", {{"error", reply.error()}});
    return;
  }
  if (reply->Device) deviceName_->Set(ctx, reply->Device->Name);
}

// Probes at once, then every 25 s. Print activity goes up only after a timed probe, so the first
// upload comes 25 s after the start.
void Module::reachabilityLoop(const Context& ctx) {
  apiClient_->ProbeReachability(ctx);
  clock::Ticker ticker(*clock_, kReachabilityInterval);
  while (ticker.Wait(ctx)) {
    apiClient_->ProbeReachability(ctx);
    if (printActivity_ == nullptr) continue;
    if (auto synced = SyncPrintActivity(ctx, *authStore_, *apiClient_, *printActivity_); !synced) {
      logger_.Warn("print activity sync failed", {{"error", synced.error()}});
    }
  }
}

void Module::forgetPairing(const Context& ctx) {
  deviceName_->Clear(ctx);
  if (printerSync_) printerSync_->ForgetRegistrations(ctx);
}

void Module::startPrinterRegistration() {
  // Not counted with the loops: it ends by its limit, and keeps the module
  // alive until then.
  telemetry::SafeGo(logger_, "registerPrinters", [weak = weak_from_this()] {
    // The task holds only a weak reference until it runs; a module gone by then is left alone.
    // weak_from_this needs a shared_ptr owner, which NewModule provides.
    auto module = weak.lock();
    if (!module) return;
    auto [ctx, cancel] = WithTimeout(Context::Background(), kPrinterRegistrationLimit);
    module->registerPrinters(ctx);
    cancel();
  });
}

// An unpaired till, or one without a printer repository, returns quietly: no request and no
// warning.
void Module::registerPrinters(const Context& ctx) {
  if (!printerSync_ || !authStore_->Load(ctx)) return;
  Step(logger_, "printer registration failed", printerSync_->RegisterPrinters(ctx));
}

void Module::configUpdated() {
  // Called on the device socket's loop: the fetch ends with the loops, so
  // that a stop never waits for a slow backend.
  const Context loops = [this] {
    std::lock_guard lock(loopsMu_);
    return loopsCtx_;
  }();
  Step(logger_, "config sync after update failed", stationSync_->Sync(loops));
  // Announced even when the fetch failed, and on the background context, so that cancelled loops
  // do not hold it back.
  PublishOrWarn(*bus_, logger_, Context::Background(), kConfigUpdated);
}

// Does not take lifecycleMu_: Stop holds it while waiting for the loops, and a loop blocked here
// would never end. Of two reports the second waits for revokeMu_, then finds the credentials
// cleared and returns.
void Module::revoked() {
  std::lock_guard revoking(revokeMu_);
  // Both the WebSocket and a refused token refresh may report one revocation.
  if (!IsPaired()) return;
  logger_.Warn("device has been revoked by the server");
  const Context ctx = Context::Background();
  // Unlike in Unpair, a failed clear does not end the work: the name and registrations are still
  // forgotten and the loops cancelled.
  if (auto cleared = authStore_->Clear(ctx); !cleared) {
    logger_.Error("clear auth after revoke failed", {{"error", cleared.error()}});
  }
  forgetPairing(ctx);
  PublishOrWarn(*bus_, logger_, ctx, kDeviceRevoked);
  // This may run on one of the loops: cancel them, never wait here.
  stopLoops(false);
}

}  // namespace qb::connect
