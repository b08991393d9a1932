/*
 * Assembles the general settings panel and the checkout settings panel around one shared write
 * worker. Optional modules become optional features: without incoming orders there is no test
 * alert, and without checkout only receipts count as unsent work. The panels keep pointers to the
 * window and the worker, so both must outlive them.
 */
#include "internal/ui/compose/settings_screen.h"

#include <utility>

#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/platform/autostart.h"
#include "internal/ui/panels/settings/checkout_settings_panel.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/panels/settings/unsent_work.h"
#include "internal/ui/shell/window/app_window.h"

namespace qb::compose {
namespace {

// A burst of stepper clicks writes one key per click.
constexpr std::size_t kSettingsWritesQueue = 64;

// Collects the places where unsent work can sit. Without checkout the offline sales and open voids
// stay unset.
settings::UnsentWorkSources UnsentWorkOf(const std::shared_ptr<store::Store>& store,
                                         const std::shared_ptr<checkout::Module>& checkout) {
  settings::UnsentWorkSources sources{.receipts = store};
  if (checkout == nullptr) return sources;
  sources.offlineSales = checkout->OfflineRepo();
  // The void manager comes with the module's start.
  sources.openVoids = [checkout] {
    std::shared_ptr<checkout::VoidManager> voids = checkout->Voids();
    return voids && voids->HasOpen();
  };
  return sources;
}

}  // namespace

SettingsScreen NewSettingsScreen(shell::AppWindow& window, SettingsScreenDeps deps) {
  SettingsScreen screen;
  // The pool lives on the heap, so the raw pointers handed to both panels stay valid when the
  // returned struct is moved.
  screen.writes = std::make_unique<clock::TaskPool>(1, kSettingsWritesQueue);
  screen.checkoutSettings = std::make_shared<settings::CheckoutSettingsPanel>(
      settings::CheckoutSettingsParts{.cfg = deps.config, .logger = deps.logger, .writes = screen.writes.get()});
  // Stays an empty function without the incoming orders module, which tells the panel that there
  // is no alert to test.
  std::function<Status()> testAlert;
  if (deps.incomingOrders) testAlert = [orders = deps.incomingOrders] { return orders->TestAlert(); };
  // The store and configuration are copied, not moved, because they are used more than once here.
  screen.panel = settings::NewSettingsPanel(
      {.cfg = deps.config,
       .logger = deps.logger,
       .window = &window.Host(),
       .logLevel = std::move(deps.logLevel),
       .onThemeChange = [&window](const std::string& mode) { window.setThemeMode(mode); },
       .connectModule = std::move(deps.connect),
       .desktop = &deps.desktop,
       .tasks = &window.Tasks(),
       .writes = screen.writes.get(),
       .unsentWork = settings::NewUnsentWorkCheck(UnsentWorkOf(deps.store, deps.checkout)),
       .onTestAlert = std::move(testAlert),
       .autostart = deps.autostart ? std::move(deps.autostart) : platform::NewAutoStartManager(),
       .store = deps.store,
       .version = std::move(deps.version),
       .startTime = deps.startTime});
  return screen;
}

}  // namespace qb::compose
