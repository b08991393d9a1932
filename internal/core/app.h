#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/core/module.h"
#include "internal/logging/logger.h"

namespace qb::store {
class SQLiteStore;
}
namespace qb::platform {
class AutoStartManager;
}
namespace qb::config {
class WritableProvider;
}
namespace qb::clock {
class Clock;
}

namespace qb::core {

// What the window receives of the core.
struct AppDeps {
  std::shared_ptr<store::Store> Store;  // empty until Prepare
  std::shared_ptr<events::Bus> EventBus;
  std::shared_ptr<config::WritableProvider> Config;
  logging::Logger Logger;
  std::shared_ptr<logging::LevelVar> LogLevel;
};

// Seams for tests; the defaults are the real platform services.
struct AppOptions {
  // Where the JSON records go; the platform's log file when one is open,
  // else standard error.
  logging::Writer log_writer{};
  // Turns launch at login on at the first run.
  std::shared_ptr<platform::AutoStartManager> autostart{};
  // The time pruning counts back from.
  std::shared_ptr<clock::Clock> clock{};
};

// The core application: configuration, logger with its adjustable level,
// event bus and database; it orders, initialises, starts and stops the
// modules.
class App {
 public:
  // Loads the configuration ("load config: <cause>") and builds the core.
  [[nodiscard]] static Result<std::unique_ptr<App>> New();
  // The core over an already loaded configuration. Installs the core's JSON
  // logger as the process-wide default logger.
  static std::unique_ptr<App> FromConfig(std::shared_ptr<config::WritableProvider> config, AppOptions options = {});

  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void RegisterModule(std::shared_ptr<Module> module);
  void SetAppVersion(std::string version) { app_version_ = std::move(version); }
  std::string DeviceID() const;
  AppDeps Deps() const;

  // Opens, migrates and prunes the database, turns launch at login on at the
  // first run, sorts the modules, starts the bus and initialises every
  // module. Nothing is undone on failure: the caller calls Shutdown.
  [[nodiscard]] Status Prepare(const Context& ctx);
  // Starts every module in order, then blocks until `ctx` ends and stops
  // them in reverse order. A failed start stops those already started.
  [[nodiscard]] Status Start(const Context& ctx);
  // Prepare, Start and Shutdown: the headless form.
  [[nodiscard]] Status Run(const Context& ctx);
  // Stops the bus (after draining) and closes the database.
  void Shutdown();

  // Ends once every module has started; never when a start failed.
  Context Started() const { return started_.first; }

 private:
  App(std::shared_ptr<config::WritableProvider> config, AppOptions options);

  void StopModules(const std::vector<std::shared_ptr<Module>>& modules);
  void EnableAutoStartOnFirstRun(const Context& ctx);

  std::vector<std::shared_ptr<Module>> modules_;
  std::shared_ptr<config::WritableProvider> config_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  std::shared_ptr<logging::LevelVar> log_level_;
  std::string app_version_;
  std::shared_ptr<store::SQLiteStore> db_;
  std::vector<std::shared_ptr<Module>> sorted_;
  std::pair<Context, CancelFunc> started_;  // cancelled once: "all started"
  std::shared_ptr<platform::AutoStartManager> autostart_;
  std::shared_ptr<clock::Clock> clock_;
};

}  // namespace qb::core
