#pragma once

#include <vector>

#include "internal/ui/shell/screens.h"

namespace qb::compose {

// The screens the window registers, in the window's order, each as the
// placeholder it stays until its own screen is built: every screen, except
// that the open-tabs and offline-sales screens exist only with the checkout
// module.
std::vector<shell::ScreenInfo> PlaceholderScreens(bool withCheckout);

}  // namespace qb::compose
