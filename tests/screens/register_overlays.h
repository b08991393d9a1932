#pragma once

#include <span>

#include "tests/screens/screen_stage.h"

namespace qb::checkout {
class Cart;
}
namespace qb::register_panel {
class CheckoutPanel;
}

namespace qb::screens {

// The register's age prompt under a restricted line, and its configurator
// for option groups (one chosen, one unavailable, a refused third choice)
// and for a variable price.
std::span<const RegisterScene> RegisterOverlayScenes();

// Leaves the screen and its cart as the scene's overlay wants them.
void StageRegisterOverlay(register_panel::CheckoutPanel& panel, checkout::Cart& cart, RegisterScene::Overlay overlay);

}  // namespace qb::screens
