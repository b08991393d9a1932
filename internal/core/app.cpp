/*
 * Builds the application from its configuration and takes its modules through their whole life.
 * Run calls Prepare, which opens and migrates the store, sorts the modules, starts the event bus
 * and initialises each module; Start then starts them, waits for the context to end and stops
 * them, and Shutdown closes what is left. Modules must be registered before Prepare sorts them. A
 * module that fails is recorded in disabled_ and the rest carry on, whereas a failure of the
 * store, the sorting or the bus ends the run.
 */
#include "internal/core/app.h"
#include "internal/core/topo_sort.h"

#include <fmt/format.h>

#include <chrono>

#include "internal/clock/real_clock.h"
#include "internal/config/load.h"
#include "internal/config/provider.h"
#include "internal/events/bus_settings.h"
#include "internal/events/in_memory_bus.h"
#include "internal/platform/autostart.h"
#include "internal/platform/log_file.h"
#include "internal/store/damage.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"

namespace qb::core {
namespace {

// Applies to each module separately, so three modules that use up their deadlines take 30 seconds
// to stop.
constexpr auto kModuleStopTimeout = std::chrono::seconds(10);
constexpr std::int64_t kDefaultRetentionDays = 30;
constexpr const char* kFirstRunKey = "first_run_done";

logging::Writer DefaultLogWriter() {
  if (auto writer = platform::GetLogWriter()) return *writer;
  return logging::StderrWriter();
}

}  // namespace

Result<std::unique_ptr<App>> App::New() {
  auto config = config::Load();
  if (!config) return FailWrap(config.error(), "load config");
  return FromConfig(*config);
}

std::unique_ptr<App> App::FromConfig(std::shared_ptr<config::WritableProvider> config, AppOptions options) {
  return std::unique_ptr<App>(new App(std::move(config), std::move(options)));
}

// Members are initialised in the order the class declares them, not the order written here. The
// log level is read through config_, so config_ has to be declared before log_level_.
App::App(std::shared_ptr<config::WritableProvider> config, AppOptions options)
    : config_(std::move(config)),
      logger_(logging::Discard()),
      log_level_(std::make_shared<logging::LevelVar>(
          logging::ParseLevel(config_->GetString("app.log_level")).value_or(logging::Level::kInfo))),
      started_(WithCancel(Context::Background())),
      autostart_(options.autostart ? std::move(options.autostart) : platform::NewAutoStartManager()),
      clock_(options.clock ? std::move(options.clock) : std::make_shared<clock::RealClock>()) {
  logging::Writer writer = options.log_writer ? std::move(options.log_writer) : DefaultLogWriter();
  // Replaces the discarding logger before the bus settings and the bus are given a logger. The
  // handler shares log_level_, the same object that Deps hands out.
  logger_ = logging::Logger(logging::NewJsonHandler(std::move(writer), log_level_));
  logging::SetDefault(logger_);

  auto bus = events::BusSettings::FromConfig(*config_, logger_);
  bus_ = events::NewInMemoryBus(bus.Workers, bus.BufferSize, logger_);
}

App::~App() = default;

void App::RegisterModule(std::shared_ptr<Module> module) { modules_.push_back(std::move(module)); }

std::string App::DeviceID() const { return config_->GetString("app.device_id"); }

AppDeps App::Deps() const {
  // Before Prepare has opened the store db_ is null, and the damage report is then null too.
  return AppDeps{db_, db_ ? db_->DamageChecks().Report() : nullptr, bus_, config_, logger_, log_level_};
}

// Every early return lies before the first module's Init, so when this fails no module has been
// initialised and none needs stopping.
Status App::Prepare(const Context& ctx) {
  std::string path = store::ResolveDBPath(config_->GetString("app.data_dir"));
  logger_.Info("opening store", {{"path", path}});
  auto opened = store::Open(path, logger_);
  if (!opened) return FailWrap(opened.error(), "open store");
  db_ = std::move(*opened);
  db_->DamageChecks().CheckAtStart(ctx);
  // Damage found here only turns off the pruning below; the migrations and the modules go ahead
  // regardless.
  const bool damaged = db_->DamageChecks().Report()->Found().has_value();

  if (auto migrated = store::RunMigrations(ctx, db_->DB(), logger_); !migrated) {
    return FailWrap(migrated.error(), "run migrations");
  }

  // Deleting rows of a damaged file could spread the damage and loses what
  // support may still recover.
  std::int64_t retention_days = config_->GetInt("app.data_retention_days");
  // A missing setting reads as 0 and so falls back to 30 days, or 720 hours; retention cannot be
  // switched off with 0 or a negative number.
  if (retention_days <= 0) retention_days = kDefaultRetentionDays;
  if (damaged) {
    logger_.Warn("data pruning skipped: the database is damaged");
  } else if (auto pruned = db_->PruneOldData(ctx, clock_->Now(), std::chrono::hours(24 * retention_days)); !pruned) {
    logger_.Warn("data pruning failed", {{"error", pruned.error()}});
  }

  EnableAutoStartOnFirstRun(ctx);

  auto sorted = TopoSort(modules_);
  if (!sorted) return FailWrap(sorted.error(), "resolve dependencies");
  sorted_ = std::move(*sorted);

  if (auto started = bus_->Start(); !started) return FailWrap(started.error(), "start event bus");

  ModuleDeps deps;
  deps.Store = db_;
  deps.EventBus = bus_;
  deps.DeviceID = DeviceID();
  deps.AppVersion = app_version_;
  deps.ConfigFile = config_->ConfigFilePath();
  // Shared with every module through deps and filled as the loop runs: during its own Init a
  // module finds only those initialised before it.
  auto initialised = std::make_shared<ModuleIndex>();
  deps.Initialised = initialised;
  for (const auto& module : sorted_) {
    std::string id = module->ID();
    // Sees only modules already disabled, so it relies on dependencies coming first in sorted_.
    // Disabling spreads down a chain: if A fails, B that needs A is disabled, and then C that
    // needs B.
    if (auto needed = DisabledDependency(*module)) {
      Disable(id, fmt::format("it needs module \"{}\", which is disabled", *needed));
      continue;
    }
    logger_.Info("initializing module", {{"id", id}, {"name", module->Name()}});
    // The same deps object serves every module, so these per-module fields must all be set again
    // on each turn, or a module would get its predecessor's.
    deps.Logger = logger_.With("module", id);
    deps.Config = config_->Sub(id);
    deps.ModuleID = id;
    deps.Declared = module->Dependencies();
    if (auto ready = module->Init(ctx, deps); !ready) {
      Disable(id, "init: " + ready.error().Message());
      continue;
    }
    initialised->emplace(id, module);
    initialised_.push_back(module);
  }
  return Ok();
}

Status App::Start(const Context& ctx) {
  // Only modules whose Start succeeded are collected, so one that failed to start gets no Stop
  // call.
  std::vector<std::shared_ptr<Module>> running;
  for (const auto& module : initialised_) {
    logger_.Info("starting module", {{"id", module->ID()}, {"name", module->Name()}});
    if (auto ok = module->Start(ctx); !ok) {
      // Those that need it were initialised against it and run as they would
      // without its loops.
      Disable(module->ID(), "start: " + ok.error().Message());
      continue;
    }
    running.push_back(module);
  }
  logger_.Info("all modules started", {{"count", running.size()}, {"disabled", disabled_.size()}});
  // Cancels the context held in started_, which serves as the signal that the start is over; it
  // comes even when some modules were disabled.
  started_.second();

  ctx.Wait();
  logger_.Info("shutdown signal received");
  StopModules(running);
  return Ok();
}

void App::Disable(const std::string& id, std::string reason) {
  logger_.Error("module disabled", {{"id", id}, {"reason", reason}});
  // emplace keeps the first reason if the same id is disabled again.
  disabled_.emplace(id, std::move(reason));
}

std::optional<std::string> App::DisabledDependency(const Module& module) const {
  for (const std::string& needed : module.Dependencies()) {
    if (disabled_.contains(needed)) return needed;
  }
  return std::nullopt;
}

// Shutdown runs on both paths, so a store opened before a later step of Prepare failed is still
// closed.
Status App::Run(const Context& ctx) {
  if (auto prepared = Prepare(ctx); !prepared) {
    Shutdown();
    return prepared;
  }
  Status result = Start(ctx);
  Shutdown();
  return result;
}

void App::Shutdown() {
  // Also reached when Prepare failed before starting the bus, so Stop is then called on a bus that
  // never ran. The bus is stopped before the store is closed.
  bus_->Stop();
  if (db_) {
    logger_.Info("closing store");
    if (auto closed = db_->Close(); !closed) logger_.Error("error closing store", {{"error", closed.error()}});
  }
}

void App::StopModules(const std::vector<std::shared_ptr<Module>>& modules) {
  // Goes backwards through the start order, so a module stops before the ones it depends on.
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
    const auto& module = *it;
    logger_.Info("stopping module", {{"id", module->ID()}, {"name", module->Name()}});
    // A fresh deadline: the context that led here has already ended.
    auto [stop_ctx, cancel] = WithTimeout(Context::Background(), kModuleStopTimeout);
    if (auto stopped = module->Stop(stop_ctx); !stopped) {
      logger_.Error("error stopping module", {{"id", module->ID()}, {"error", stopped.error()}});
    }
    cancel();
  }
}

// Needs the settings table, so it has to run after the migrations.
void App::EnableAutoStartOnFirstRun(const Context& ctx) {
  if (!db_) return;
  std::string done;
  auto read = db_->QueryRow(ctx, "SELECT value FROM settings WHERE key = ?", kFirstRunKey).Scan(done);
  // A missing row and a failed query both count as a first run.
  if (read && done == "true") return;
  if (auto enabled = autostart_->Enable(); enabled) {
    logger_.Info("autostart enabled on first run");
  } else {
    logger_.Warn("failed to enable autostart on first run", {{"error", enabled.error()}});
  }
  // Written even when enabling failed: the launch agent is tried once per
  // database, and later starts leave the user's choice alone. Should the
  // write fail, the next start simply tries once more.
  (void)db_->Exec(ctx, "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, datetime('now'))",
                  kFirstRunKey, "true");
}

}  // namespace qb::core
