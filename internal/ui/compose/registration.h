#pragma once

#include <vector>

#include "internal/ui/shell/navigation/screens.h"

namespace qb::compose {

// The screens this window has, in the window's order: every screen, but the
// open-tabs and offline-sales screens exist only with the checkout module.
std::vector<shell::ScreenInfo> WindowScreens(bool withCheckout);

}  // namespace qb::compose
