#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/core/module.h"
#include "internal/logging/logger.h"

namespace qb::events {
class Bus;
}
namespace qb::store {
class Store;
}
namespace qb::platform {
class KeyStore;
}
namespace qb::httpx {
class Client;
}
namespace qb::print {
class ActivityReports;
class PrinterRepo;
class Spooler;
}  // namespace qb::print

namespace qb::connect {

class APIClient;
class AssetSync;
class AuthStore;
class BatchSync;
class CollectionSync;
class LabelWriteback;
class MaterialLabelWriteback;
class MaterialSync;
class ProductSync;
class DeviceName;
class DiagnosticsCollector;
class MessageDispatch;
class PrinterSync;
class Reachability;
class StationSync;
class WSClient;
struct Peripheral;
using PeripheralsFunc = std::function<std::vector<Peripheral>()>;

// What the module is built with besides ModuleDeps; tests replace them.
struct ModuleOptions {
  std::shared_ptr<platform::KeyStore> Keys;   // this platform's key store when absent
  std::shared_ptr<clock::Clock> Clock;        // the real clock when absent
  std::shared_ptr<httpx::Client> HttpClient;  // a new client when absent
};

// The cloud link: builds the REST client, the device credentials, the
// reachability judge and the device WebSocket at Init and keeps them for the
// life of the process. On a paired till, Start runs three loops: the
// WebSocket connection, the periodic sync with the heartbeat, and the
// reachability probe with the print activity upload. Revocation by the
// backend and unpairing clear the credentials and stop the loops; pairing
// starts them again.
class Module final : public core::Module, public std::enable_shared_from_this<Module> {
 public:
  explicit Module(ModuleOptions options = {});
  ~Module() override;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  std::vector<std::string> Dependencies() const override { return {}; }
  // From memory only: the window asks on every frame.
  core::HealthStatus HealthCheck() override;
  std::string ID() const override { return "connect"; }
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;
  std::string Name() const override { return "Cloud Connect"; }
  // Idle on an unpaired till.
  [[nodiscard]] Status Start(const Context& ctx) override;
  [[nodiscard]] Status Stop(const Context& ctx) override;

  // Wiring by the window, after Init and before Start; the objects outlive
  // the module's loops. Headless runs set none of them.
  // With a printer repository, the printers are registered with the backend
  // and their statuses uploaded.
  void SetPrintDeps(std::shared_ptr<print::PrinterRepo> printers, print::Spooler* label_spooler);
  void SetPrintActivity(print::ActivityReports* activity);
  // The till's peripherals for the heartbeat diagnostics.
  void SetPeripheralsFunc(PeripheralsFunc peripherals);
  // Replaces the judge the module hands out (the REST client keeps its own).
  void SetReachability(std::shared_ptr<connect::Reachability> reachability);

  // After the pairing screen saved the credentials: (re)starts the loops on
  // a child of `ctx`, after the running ones have ended.
  void StartAfterPairing(const Context& ctx);
  // Stops the loops and waits for them, then forgets the pairing.
  [[nodiscard]] Status Unpair(const Context& ctx);
  bool IsPaired();

  // This installation's own ID (the pairing's hardware fingerprint).
  const std::string& DeviceID() const { return deviceID_; }
  // The backend's ID of this till; "" while unpaired. Read from the
  // credentials at most every 30 s.
  std::string ServerDeviceID();

  std::shared_ptr<connect::APIClient> APIClient() const { return apiClient_; }
  std::shared_ptr<connect::AuthStore> AuthStore() const { return authStore_; }
  std::shared_ptr<connect::Reachability> Reachability() const { return reachability_; }
  std::shared_ptr<connect::WSClient> WSClient() const { return wsClient_; }
  std::shared_ptr<connect::StationSync> StationSync() const { return stationSync_; }
  std::shared_ptr<connect::ProductSync> ProductSync() const { return productSync_; }
  std::shared_ptr<connect::MaterialSync> MaterialSync() const { return materialSync_; }
  std::shared_ptr<connect::AssetSync> AssetSync() const { return assetSync_; }
  std::shared_ptr<connect::BatchSync> BatchSync() const { return batchSync_; }
  std::shared_ptr<connect::CollectionSync> CollectionSync() const { return collectionSync_; }
  std::shared_ptr<connect::LabelWriteback> LabelWriteback() const { return labelWriteback_; }
  std::shared_ptr<connect::MaterialLabelWriteback> MaterialLabelWriteback() const { return materialLabelWriteback_; }

  // The till's name, for the settings and pairing screens.
  std::string DeviceName() const;
  void SetDeviceName(const Context& ctx, std::string_view name);
  [[nodiscard]] Status Rename(const Context& ctx, std::string_view name);

 private:
  void startLoops(const Context& parent);
  // Cancels the running loops; with `wait`, also waits for them.
  void stopLoops(bool wait);
  void go(std::string name, std::function<void()> loop);
  void syncLoop(const Context& ctx);
  void syncPass(const Context& ctx);
  void postHeartbeat(const Context& ctx);
  void reachabilityLoop(const Context& ctx);
  // On "printer.config.changed": a registration of its own, within 30 s.
  void startPrinterRegistration();
  void registerPrinters(const Context& ctx);
  void configUpdated();
  // The backend revoked this till (WebSocket or refused token refresh).
  void revoked();
  // What goes with the credentials: the device name and the printer
  // registrations.
  void forgetPairing(const Context& ctx);

  ModuleOptions options_;
  print::ActivityReports* printActivity_ = nullptr;
  logging::Logger logger_ = logging::Discard();
  std::shared_ptr<events::Bus> bus_;
  std::shared_ptr<store::Store> db_;
  std::shared_ptr<clock::Clock> clock_;
  std::shared_ptr<connect::AuthStore> authStore_;
  std::shared_ptr<connect::APIClient> apiClient_;
  std::shared_ptr<connect::Reachability> reachability_;
  std::shared_ptr<connect::WSClient> wsClient_;
  std::unique_ptr<connect::DeviceName> deviceName_;
  std::unique_ptr<MessageDispatch> dispatch_;
  std::shared_ptr<connect::ProductSync> productSync_;
  std::shared_ptr<connect::MaterialSync> materialSync_;
  std::shared_ptr<connect::AssetSync> assetSync_;
  std::shared_ptr<connect::BatchSync> batchSync_;
  std::shared_ptr<connect::CollectionSync> collectionSync_;
  std::shared_ptr<connect::LabelWriteback> labelWriteback_;
  std::shared_ptr<connect::MaterialLabelWriteback> materialLabelWriteback_;
  std::shared_ptr<connect::StationSync> stationSync_;
  std::shared_ptr<PrinterSync> printerSync_;  // only with a printer repository
  std::unique_ptr<DiagnosticsCollector> diagnostics_;
  PeripheralsFunc peripheralsFn_;
  std::string baseURL_;
  clock::Duration syncInterval_{};
  std::string appVersion_;
  std::string deviceID_;
  std::shared_ptr<print::PrinterRepo> printerRepo_;
  print::Spooler* spooler_ = nullptr;

  // Loops: at most one set runs; starting and stopping are serialised.
  std::mutex lifecycleMu_;
  std::mutex revokeMu_;  // one revocation at a time
  std::mutex loopsMu_;  // guards the next four
  std::condition_variable loopsDone_;
  CancelFunc cancel_;
  // The running loops' context: work they start ends with them.
  Context loopsCtx_ = Context::Background();
  int running_ = 0;

  std::mutex deviceIDMu_;  // guards the next two
  std::string deviceIDCached_;
  clock::SteadyTime deviceIDAt_{};
};

std::shared_ptr<Module> NewModule(ModuleOptions options = {});

}  // namespace qb::connect
