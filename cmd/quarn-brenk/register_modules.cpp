/*
 * Creates the seven modules, connects those that need each other directly, and registers them with
 * the app. Connect and auth must exist before checkout is built from them, and the updater gets
 * its settings before it is registered. The pointers returned for the window refer to the same
 * objects that the app was given.
 */
#include "cmd/quarn-brenk/register_modules.h"

#include "internal/modules/analytics/module.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/telemetry/module.h"
#include "internal/modules/updater/module.h"

namespace qb::cli {

WindowModules RegisterModules(core::App& app, ModuleSetup setup) {
  std::string device_id = app.DeviceID();
  auto telemetry_module = telemetry::NewModule(setup.version, device_id);
  auto analytics_module = analytics::NewModule(setup.version, device_id);
  auto connect_module = connect::NewModule();
  auto auth_module = auth::NewModule(auth::NewAuthState());
  auto checkout_module = checkout::NewModule(auth_module, connect_module);
  auto incoming_module = incoming_orders::NewModule();
  incoming_module->SetConnectModule(connect_module);
  auto updater_module = updater::NewModule({});
  updater_module->SetHeadless(setup.headless);
  // setup was taken by value, so the relaunch function can be moved out of it.
  updater_module->SetRelaunch(std::move(setup.relaunch));

  app.RegisterModule(telemetry_module);
  app.RegisterModule(analytics_module);
  app.RegisterModule(connect_module);
  app.RegisterModule(auth_module);
  app.RegisterModule(checkout_module);
  app.RegisterModule(incoming_module);
  app.RegisterModule(updater_module);
  // Telemetry, analytics and the updater are registered but not returned, as WindowModules has no
  // place for them.
  return {.Connect = connect_module, .Auth = auth_module, .Checkout = checkout_module,
          .IncomingOrders = incoming_module};
}

}  // namespace qb::cli
