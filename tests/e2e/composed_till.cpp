/*
 * Builds a whole till in one process and takes it down again. ComposeTill makes the core, its
 * modules, the headless driver and the window in that order, then starts the services and a thread
 * for the modules. StopTill must follow even when ComposeTill fails late, since that thread may be
 * running by then and destroying a joinable std::thread terminates the program.
 */
#include "tests/e2e/composed_till.h"

#include <chrono>
#include <utility>

#include "internal/config/load.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/compose/testing/headless_window.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/shell/window/app_window.h"

namespace qb::e2e {

Status ComposeTill(const ComposeOptions& options, ComposedTill& till) {
  auto config = config::Load(logging::Discard());
  if (!config) return FailWrap(config.error(), "load configuration");
  till.app = core::App::FromConfig(*config, {.log_writer = options.logWriter});
  till.modules = cli::RegisterModules(*till.app, {.version = "v0.0.1"});
  if (Status prepared = till.app->Prepare(Context::Background()); !prepared) {
    return FailWrap(prepared.error(), "prepare");
  }
  core::AppDeps deps = till.app->Deps();
  till.driver = toolkit::testing::Headless::New({.sizeDp = options.sizeDp, .clock = options.clock});
  // The window factory below captures this reference and the host window draws through it, so the
  // driver that till.driver owns must outlive the window.
  toolkit::testing::Headless& driver = *till.driver;
  auto made = compose::NewAppWindow(
      {.Store = deps.Store,
       .DatabaseDamage = deps.DatabaseDamage,
       .EventBus = deps.EventBus,
       .Config = deps.Config,
       .Logger = logging::Default(),
       .Version = "v0.0.1",
       .RunContext = options.run,
       .ConnectModule = till.modules.Connect,
       .AuthModule = till.modules.Auth,
       .CheckoutModule = till.modules.Checkout,
       .IncomingOrdersModule = till.modules.IncomingOrders},
      [&driver](const toolkit::WindowOptions&, shell::QuarnTheme& theme) {
        theme.Toolkit.fonts = &driver.Fonts();
        return Result<std::unique_ptr<compose::HostWindow>>(std::make_unique<compose::testing::HeadlessWindow>(driver));
      });
  if (!made) return FailWrap(made.error(), "compose the window");
  till.window = std::move(*made);
  // The print services print through the scheduler CUPS_SERVER names.
  if (!till.window->App().StartServices()) return Fail("the window's services did not start");
  // Its own copy of the run context: a till composed again after a crash
  // runs under a new one while this core keeps waiting on its own.
  till.modulesTask = std::thread([app = till.app.get(), ctx = options.run] { (void)app->Start(ctx); });
  if (!till.app->Started().WaitFor(std::chrono::seconds(20))) return Fail("the modules did not start within 20 s");
  return Ok();
}

std::int64_t Count(ComposedTill& till, const std::string& sql) {
  // Starting at -1 keeps a failed read apart from a true count of 0.
  std::int64_t n = -1;
  if (!till.app->Deps().Store->QueryRow(Context::Background(), sql).Scan(n)) return -1;
  return n;
}

void StopTill(ComposedTill& till, const CancelFunc& cancelRun) {
  // Nothing to stop when the core was never made or an earlier call has already reset it.
  if (!till.app) return;
  if (till.window) till.window->App().shutdown();
  // Must come before the join, which would otherwise wait on modules that run until this context
  // ends.
  cancelRun();
  if (till.modulesTask.joinable()) till.modulesTask.join();
  till.app->Shutdown();
  // The window was built from the core's store, bus and modules, so it goes before the core.
  till.window.reset();
  till.app.reset();
}

}  // namespace qb::e2e
