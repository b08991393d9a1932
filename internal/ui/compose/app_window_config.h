#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"

namespace qb::auth {
class Module;
}
namespace qb::checkout {
class Module;
}
namespace qb::config {
class Provider;
}
namespace qb::connect {
class Module;
}
namespace qb::events {
class Bus;
}
namespace qb::incoming_orders {
class Module;
}
namespace qb::platform {
class AutoStartManager;
}
namespace qb::store {
class DamageReport;
class Store;
}

namespace qb::compose {

// What the entry point hands the window, after the core was prepared and
// before the modules start. The store, the bus and the configuration are
// required; each module may be absent, and an absent one switches off what
// depends on it.
struct AppWindowConfig {
  std::shared_ptr<store::Store> Store;
  // What is known of damage to the store's file (the core's); absent: no
  // banner and no word of it in the local API's health.
  std::shared_ptr<const store::DamageReport> DatabaseDamage;
  std::shared_ptr<events::Bus> EventBus;
  std::shared_ptr<config::Provider> Config;
  logging::Logger Logger = logging::Discard();
  // The level the program's logger filters by; the settings screen changes it.
  std::shared_ptr<logging::LevelVar> LogLevel;
  std::string Version;  // the display version
  clock::SystemTime StartTime{};
  std::function<void()> OnClose;  // called last by the window's shutdown
  // What the modules run under: a pairing made in the window starts the
  // cloud link's loops under it, so that they end with the program.
  Context RunContext = Context::Background();
  std::shared_ptr<connect::Module> ConnectModule;
  std::shared_ptr<auth::Module> AuthModule;
  std::shared_ptr<checkout::Module> CheckoutModule;
  std::shared_ptr<incoming_orders::Module> IncomingOrdersModule;
  // Launch at login for the settings screen; absent: this platform's.
  std::shared_ptr<platform::AutoStartManager> AutoStart;
};

}  // namespace qb::compose
