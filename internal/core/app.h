#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/core/module.h"
#include "internal/logging/logger.h"

namespace qb::store {
class DamageReport;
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
  // What is known of damage to the store's file; empty until Prepare.
  std::shared_ptr<const store::DamageReport> DatabaseDamage;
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

  // Opens and checks the database (damage found is reported, never
  // repaired: the till goes on with what it can read and send), migrates it
  // and, unless damaged, prunes it, turns launch at login on at the first
  // run, sorts the modules, starts the bus and initialises every
  // module. Only the store and the core fail it; nothing is undone then: the
  // caller calls Shutdown. Modules are optional, so that the till keeps
  // selling without one that cannot run: a module whose Init fails is
  // disabled, and so is every module that declares a disabled one.
  [[nodiscard]] Status Prepare(const Context& ctx);
  // Starts every initialised module in order (one whose Start fails is
  // disabled), then blocks until `ctx` ends and stops those running in
  // reverse order.
  [[nodiscard]] Status Start(const Context& ctx);
  // Prepare, Start and Shutdown: the headless form.
  [[nodiscard]] Status Run(const Context& ctx);
  // Stops the bus (after draining) and closes the database.
  void Shutdown();

  // Ends once every module has been started or disabled.
  Context Started() const { return started_.first; }
  // The disabled modules by ID, each with why ("init: <cause>", "start:
  // <cause>", or the disabled module it needs). Complete once Started ends.
  const std::map<std::string, std::string, std::less<>>& DisabledModules() const { return disabled_; }

 private:
  App(std::shared_ptr<config::WritableProvider> config, AppOptions options);

  void StopModules(const std::vector<std::shared_ptr<Module>>& modules);
  void Disable(const std::string& id, std::string reason);
  std::optional<std::string> DisabledDependency(const Module& module) const;
  void EnableAutoStartOnFirstRun(const Context& ctx);

  std::vector<std::shared_ptr<Module>> modules_;
  std::shared_ptr<config::WritableProvider> config_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  std::shared_ptr<logging::LevelVar> log_level_;
  std::string app_version_;
  std::shared_ptr<store::SQLiteStore> db_;
  std::vector<std::shared_ptr<Module>> sorted_;
  std::vector<std::shared_ptr<Module>> initialised_;  // in start order
  std::map<std::string, std::string, std::less<>> disabled_;
  std::pair<Context, CancelFunc> started_;  // cancelled once: "all started"
  std::shared_ptr<platform::AutoStartManager> autostart_;
  std::shared_ptr<clock::Clock> clock_;
};

}  // namespace qb::core
