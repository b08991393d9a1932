#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "cmd/quarn-brenk/build_info.h"
#include "cmd/quarn-brenk/display_version.h"
#include "cmd/quarn-brenk/handover.h"
#include "cmd/quarn-brenk/register_modules.h"
#include "cmd/quarn-brenk/signal_binding.h"
#include "cmd/quarn-brenk/startup.h"
#include "internal/clock/real_clock.h"
#include "internal/clock/task_group.h"
#include "internal/config/provider.h"
#include "internal/core/app.h"
#include "internal/modules/telemetry/panic.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/compose/new_app_window.h"
#include "internal/ui/compose/window_library.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/tray/tray.h"

namespace qb::cli {
namespace {

using namespace std::chrono_literals;

constexpr auto kShutdownWatchdog = 10s;

// Ends the process at once: nothing may run after the lock is released.
[[noreturn]] void ExitProcess(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

[[nodiscard]] Status RunHeadless(core::App& app, SignalBinding& signals, Handover& handover) {
  auto listening = handover.Listen(
      {[] { logging::Default().Info("activation signal received (headless mode, no window to raise)"); },
       [&signals] {
         logging::Default().Info("stop signal received (headless mode)");
         signals.Cancel();
       }});
  if (!listening) logging::Default().Warn("could not start activation listener", {{"error", listening.error()}});
  Status ran = app.Run(signals.context());
  if (ran) logging::Default().Info("quarn-brenk shutdown complete");
  handover.CloseListener();
  signals.Release();
  return ran;
}

// The windowed run: the window path's state and its close routine.
class WindowedRun {
 public:
  WindowedRun(core::App& app, WindowModules modules, SignalBinding& signals, Handover& handover)
      : app_(app), modules_(std::move(modules)), signals_(signals), handover_(handover) {}

  Status Run();

 private:
  // The window over the prepared core; the window library's or the
  // platform's reason when none can be made.
  Result<std::unique_ptr<compose::ComposedWindow>> MakeWindow(clock::SystemTime start_time);
  // The tray item of the window; the program goes on without one when the
  // window library has no tray host.
  void SetUpTray(shell::AppWindow& window);
  void OnClose();
  void ArmWatchdog();
  void DisarmWatchdog();

  core::App& app_;
  WindowModules modules_;
  SignalBinding& signals_;
  Handover& handover_;
  // The process-wide logger of the moment: crash reporting wraps it during
  // Prepare, and from then on its error records are reported too.
  static logging::Logger Log() { return logging::Default(); }
  std::unique_ptr<compose::ComposedWindow> window_;
  clock::RealClock clock_;  // when a tray mute runs out
  // Ended by the close routine and never destroyed: its destructor waits for
  // the menu handler, whose Quit may be what runs that routine.
  std::unique_ptr<tray::Tray> tray_;

  // The module start task: closing it waits for the modules to have stopped.
  clock::TaskGroup module_task_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool watchdog_disarmed_ = false;
  std::thread watchdog_;
};

Status WindowedRun::Run() {
  Log().Info("phase: preparing core (db, migrations, modules)");
  if (auto prepared = app_.Prepare(signals_.context()); !prepared) {
    app_.Shutdown();
    signals_.Release();
    return FailWrap(prepared.error(), "prepare");
  }
  Log().Info("phase: core prepared successfully");

  const auto start_time = std::chrono::system_clock::now();
  Log().Info("phase: creating UI window");
  auto composed = MakeWindow(start_time);
  if (!composed) {
    // No window, no till: the modules never start.
    Log().Error("window could not be made", {{"error", composed.error()}});
    app_.Shutdown();
    signals_.Release();
    return Fail(composed.error());
  }
  window_ = std::move(*composed);
  shell::AppWindow& window = window_->App();
  Log().Info("phase: UI window created");
  // Before anything that may close the window, which ends the tray.
  SetUpTray(window);

  // A print job the cloud link receives at once must find its handler.
  (void)window.StartServices();  // false only after a shutdown, which ends the process
  Context shutdown_ctx = signals_.context();
  auto module_task = telemetry::SafeGo(module_task_, Log(), "coreApp.Start", [this, shutdown_ctx] {
    if (auto started = app_.Start(shutdown_ctx); !started) {
      Log().Error("module start error", {{"error", started.error()}});
    }
  });
  // Like a failed start: the window stays open while no module runs.
  if (!module_task) Log().Error("module start error", {{"error", module_task.error()}});

  Log().Info("phase: setting up IPC activation listener");
  auto listening = handover_.Listen({[&window] {
                                       Log().Info("activation signal received, raising window");
                                       window.Show();
                                     },
                                     [&window] {
                                       Log().Info("stop signal received, closing window");
                                       window.shutdown();
                                     }});
  if (!listening) Log().Warn("could not start activation listener", {{"error", listening.error()}});
  // SIGINT and SIGTERM close the window as "stop" does.
  std::thread([this, &window] {
    signals_.context().Wait();
    window.shutdown();
  }).detach();

  Log().Info("phase: starting window event loop (main thread)");
  try {
    if (auto ran = window_->Run(); !ran) Log().Error("window error", {{"error", ran.error()}});
  } catch (...) {
    telemetry::LogAndReportPanic(Log(), "panic in window event loop — exiting", "window event loop", 5s);
    // The process ends either way; the exit drops a lock that stays held.
    (void)handover_.ReleaseLock();
    ExitProcess(1);
  }
  // The loop has returned after the shutdown, whose close routine ends the
  // process, here or on the thread that began it.
  Context::Background().Wait();
  return Ok();
}

Result<std::unique_ptr<compose::ComposedWindow>> WindowedRun::MakeWindow(clock::SystemTime start_time) {
  auto make_window = compose::LoadWindowLibrary();
  if (!make_window) return Fail(make_window.error());
  core::AppDeps deps = app_.Deps();
  return compose::NewAppWindow({.Store = deps.Store,
                                .DatabaseDamage = deps.DatabaseDamage,
                                .EventBus = deps.EventBus,
                                .Config = deps.Config,
                                .Logger = Log(),
                                .LogLevel = deps.LogLevel,
                                .Version = DisplayVersion(build::kVersion, build::kCommit),
                                .StartTime = start_time,
                                .OnClose = [this] { OnClose(); },
                                .RunContext = signals_.context(),
                                .ConnectModule = modules_.Connect,
                                .AuthModule = modules_.Auth,
                                .CheckoutModule = modules_.Checkout,
                                .IncomingOrdersModule = modules_.IncomingOrders},
                               *make_window);
}

void WindowedRun::SetUpTray(shell::AppWindow& window) {
  auto host = compose::NewTrayHost(Log());
  if (!host) {
    Log().Warn("tray could not be set up, continuing without tray", {{"error", host.error()}});
    return;
  }
  tray_ = tray::SetupTray(window, {.host = std::move(*host),
                                   .orders = modules_.IncomingOrders,
                                   .bus = app_.Deps().EventBus,
                                   .clock = &clock_,
                                   .logger = Log()});
}

void WindowedRun::ArmWatchdog() {
  watchdog_ = std::thread([this] {
    std::unique_lock lock(mu_);
    if (cv_.wait_for(lock, kShutdownWatchdog, [this] { return watchdog_disarmed_; })) return;
    Log().Error("shutdown timed out after 10s, force-exiting");
    // The process ends either way; the exit drops a lock that stays held.
    (void)handover_.ReleaseLock();
    ExitProcess(1);
  });
}

void WindowedRun::DisarmWatchdog() {
  {
    std::lock_guard lock(mu_);
    watchdog_disarmed_ = true;
  }
  cv_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
}

void WindowedRun::OnClose() {
  Log().Info("phase: OnClose — beginning shutdown");
  ArmWatchdog();
  int exit_code = 0;
  try {
    signals_.Release();
    if (tray_) tray_->End();
    module_task_.Close();
    app_.Shutdown();
    handover_.CloseListener();
  } catch (...) {
    telemetry::LogAndReportPanic(Log(), "panic during OnClose cleanup", "OnClose", 2s);
    exit_code = 1;  // a failed shutdown is reported like every other failure
  }
  DisarmWatchdog();
  if (auto released = handover_.ReleaseLock(); !released) {
    Log().Warn("lock release error during shutdown", {{"error", released.error()}});
  }
  Log().Info("quarn-brenk shutdown complete");
  ExitProcess(exit_code);
}

}  // namespace

[[nodiscard]] Status RunApp(const Options& options, const std::vector<std::string>& args, singleinstance::Instance& instance) {
  logging::Logger log = logging::Default();
  log.Info("phase: creating core app");
  auto app = core::App::New();
  if (!app) return FailWrap(app.error(), "create app");
  log.Info("phase: core app created");

  (*app)->SetAppVersion(build::kVersion);
  Handover handover(instance);
  WindowModules modules =
      RegisterModules(**app, {.version = build::kVersion,
                              .headless = options.headless,
                              .relaunch = {.args = args,
                                           .before = [&handover] { handover.ReleaseAll(); },
                                           .after_failure = [&handover] { handover.Restore(); }}});

  auto signals = SignalBinding::Bind(Context::Background());
  // The core replaced the default logger; log through the new one.
  log = logging::Default();
  log.Info("quarn-brenk run", {{"version", build::kVersion},
                               {"commit", build::kCommit},
                               {"build_date", build::kBuildDate},
                               {"headless", options.headless}});
  if (options.headless) return RunHeadless(**app, *signals, handover);
  WindowedRun windowed(**app, std::move(modules), *signals, handover);
  return windowed.Run();
}

}  // namespace qb::cli
