#include "internal/ui/compose/gate_screens.h"

#include <utility>

#include "internal/ui/mode_screen/mode_screen.h"
#include "internal/ui/splash/splash_screen.h"

namespace qb::compose {
namespace {

// A choice writes two rows and a reset one; a few more may wait.
constexpr std::size_t kModeWritesQueue = 8;

}  // namespace

GateScreens NewGateScreens(GateDeps deps) {
  GateScreens gates;
  gates.modeWrites = std::make_unique<clock::TaskPool>(1, kModeWritesQueue);
  gates.desktop = platform::NewDesktop();
  gates.mode = mode_screen::NewModeScreen(std::move(deps.store), deps.window, deps.logger, *gates.modeWrites);
  if (deps.connect) {
    gates.pairing = splash::NewSplashScreen(std::move(deps.connect), deps.window, deps.logger, deps.tasks,
                                            *gates.desktop, std::move(deps.runContext), std::move(deps.onPaired));
  }
  return gates;
}

}  // namespace qb::compose
