#pragma once

#include <memory>
#include <string>

#include "internal/core/app.h"
#include "internal/platform/selfupdate/self_updater.h"

namespace qb::auth {
class Module;
}
namespace qb::checkout {
class Module;
}
namespace qb::connect {
class Module;
}
namespace qb::incoming_orders {
class Module;
}

namespace qb::cli {

// How the program runs, as the modules need to know it.
struct ModuleSetup {
  std::string version;
  bool headless = false;
  selfupdate::Relaunch relaunch;  // how an installed update takes over
};

// The module objects the window is built over besides the core's.
struct WindowModules {
  std::shared_ptr<connect::Module> Connect;
  std::shared_ptr<auth::Module> Auth;
  std::shared_ptr<checkout::Module> Checkout;
  std::shared_ptr<incoming_orders::Module> IncomingOrders;
};

// The seven modules, registered in their fixed order; each takes the modules
// it declares from the core at Init.
WindowModules RegisterModules(core::App& app, ModuleSetup setup);

}  // namespace qb::cli
