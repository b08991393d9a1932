#pragma once

#include <functional>
#include <memory>

#include "internal/base/context.h"
#include "internal/clock/task_pool.h"
#include "internal/logging/logger.h"
#include "internal/platform/desktop.h"
#include "internal/ui/shell/window/gate_screens.h"

namespace qb::connect {
class Module;
}
namespace qb::store {
class Store;
}
namespace qb::toolkit {
class WindowHost;
}

namespace qb::compose {

// What the screens before the main layout are built over; the window and
// the tasks outlive them.
struct GateDeps {
  std::shared_ptr<store::Store> store;
  std::shared_ptr<connect::Module> connect;  // none: no pairing screen
  toolkit::WindowHost& window;
  logging::Logger logger;
  clock::TaskRunner& tasks;  // the window's
  Context runContext;
  std::function<void()> onPaired;
};

// The mode choice screen, the pairing screen when there is a cloud link,
// and what they run on. Declared before the window that shows them, so
// that the mode writes left finish after it.
struct GateScreens {
  std::unique_ptr<clock::TaskPool> modeWrites;  // one worker: the rows land in order
  std::unique_ptr<platform::Desktop> desktop;
  std::shared_ptr<shell::ModeChoiceScreen> mode;
  std::shared_ptr<shell::PairingScreen> pairing;
};

GateScreens NewGateScreens(GateDeps deps);

}  // namespace qb::compose
