#pragma once

#include <memory>
#include <string>

#include "internal/clock/clock.h"
#include "internal/clock/task_pool.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"

namespace qb::checkout {
class Module;
}
namespace qb::connect {
class Module;
}
namespace qb::incoming_orders {
class Module;
}
namespace qb::platform {
class AutoStartManager;
class Desktop;
}  // namespace qb::platform
namespace qb::settings {
class CheckoutSettingsPanel;
class SettingsPanel;
}  // namespace qb::settings
namespace qb::shell {
class AppWindow;
}
namespace qb::store {
class Store;
}

namespace qb::compose {

// What the settings screen is built over; all of it outlives the screen.
struct SettingsScreenDeps {
  std::shared_ptr<config::WritableProvider> config;
  std::shared_ptr<store::Store> store;
  std::shared_ptr<logging::LevelVar> logLevel;      // may be absent
  std::shared_ptr<connect::Module> connect;        // may be absent
  std::shared_ptr<checkout::Module> checkout;      // may be absent
  std::shared_ptr<incoming_orders::Module> incomingOrders;  // may be absent: no test alert
  std::shared_ptr<platform::AutoStartManager> autostart;    // absent: this platform's
  platform::Desktop& desktop;
  logging::Logger logger;
  std::string version;
  clock::SystemTime startTime{};
};

// The settings screen, the Checkout Settings screen and the one worker their
// writes run on, so that they reach the file in the order they were made.
// The writes stop before the window goes.
struct SettingsScreen {
  std::unique_ptr<clock::TaskPool> writes;
  std::shared_ptr<settings::SettingsPanel> panel;
  std::shared_ptr<settings::CheckoutSettingsPanel> checkoutSettings;
};

// The screen over the window's tasks, with the shell's theme switch and the
// check that keeps the data folder while this till's database holds unsent
// sales, receipts or voids.
SettingsScreen NewSettingsScreen(shell::AppWindow& window, SettingsScreenDeps deps);

}  // namespace qb::compose
