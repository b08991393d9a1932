#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_group.h"
#include "internal/clock/task_pool.h"
#include "internal/httpserver/exchange.h"
#include "internal/httpserver/router.h"
#include "internal/localapi/server.h"
#include "internal/logging/logger.h"
#include "internal/scale/config.h"
#include "internal/scale/driver.h"

namespace qb::config {
class WritableProvider;
}

namespace qb::scale {

class MockDriver;
class Registry;

// The scale's modes: the NCI 7800 driver, the mock, or no working scale.
inline constexpr std::string_view kModeReal = "real";
inline constexpr std::string_view kModeMock = "mock";
inline constexpr std::string_view kModeUnconfigured = "unconfigured";

// The till's weighing scale: its settings in the configuration file, the
// driver built from them, and its routes on the local API. The lock guards
// the settings, the driver and the mock; drivers are used outside it, so a
// request may still use a driver that a reconfiguration is closing (it then
// fails). Reads for the local API wait for the scale on the module's own
// thread, never on the server's workers.
class Module final : public localapi::RouteMount {
 public:
  // Reconfigures at once; when that fails, logs "scale: initial configure
  // failed" and goes on without a driver. The clock (the local API's) must
  // outlive the module.
  Module(std::shared_ptr<config::WritableProvider> cfg, std::shared_ptr<Registry> registry, logging::Logger logger,
         clock::Clock& clock);
  // Waits for the reads and streams still running; the driver is left open.
  ~Module() override;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Builds the driver for the saved settings and puts it in place of the
  // current one, which is closed. A failure to build changes nothing.
  [[nodiscard]] Status Reconfigure();
  [[nodiscard]] Status SaveAndReconfigure(const scale::Config& settings);

  // The current driver; none when the last configuration failed to build.
  std::shared_ptr<scale::Driver> Driver() const;
  scale::Config Config() const;
  // kModeReal, kModeMock or kModeUnconfigured.
  std::string Mode() const;
  // How the current driver's scale has been answering; nothing without one.
  DriverHealth Health() const;
  // Sets the mock's reading; ErrNotConfigured unless the mock is active.
  [[nodiscard]] Status SetManualWeight(double value, std::string unit, bool stable);

  // The routes under "/scale" of the local API.
  void Mount(httpserver::Router& router) override;

 private:
  std::string modeLocked() const;
  // The current driver, and a context that ends when it is replaced.
  std::pair<std::shared_ptr<scale::Driver>, Context> driverAndTenure() const;

  void handleStatus(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleRead(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleStream(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleTare(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleZero(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleGetConfig(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleSetConfig(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleManualWeight(httpserver::Request& request, httpserver::ResponseWriter& writer);
  void handleListPorts(httpserver::Request& request, httpserver::ResponseWriter& writer);

  // Sends the driver's readings on the WebSocket until either ends, or the
  // driver is replaced (its tenure ends).
  void streamReadings(std::shared_ptr<scale::Driver> driver, Context tenure,
                      std::shared_ptr<httpserver::Stream> socket);

  const std::shared_ptr<config::WritableProvider> cfg_;
  const std::shared_ptr<Registry> registry_;
  const logging::Logger logger_;
  clock::Clock& clock_;
  std::mutex reconfigureMu_;  // one driver is built at a time: two would open one port twice
  mutable std::shared_mutex mu_;
  scale::Config config_;                    // guarded by mu_
  std::shared_ptr<scale::Driver> driver_;   // guarded by mu_
  std::shared_ptr<MockDriver> mock_;        // guarded by mu_; the driver when it is the mock
  Context tenure_ = Context::Background();  // guarded by mu_; ends when the driver is replaced
  CancelFunc endTenure_;                    // guarded by mu_
  clock::TaskPool reads_;                   // the local API's reads, one at a time
  clock::TaskGroup streams_;                // one task per open reading stream
};

// The module over the writable configuration, with the built-in drivers.
std::shared_ptr<Module> NewModule(std::shared_ptr<config::WritableProvider> cfg, std::shared_ptr<Registry> registry,
                                  logging::Logger logger, clock::Clock& clock);

}  // namespace qb::scale
