#pragma once

#include <vector>

#include "internal/ui/shell/screens.h"

namespace qb::compose {

// The screens the window registers as placeholders, in the window's order,
// each until its own screen is built: every screen but the dashboard, which
// is always the real one; the open-tabs and offline-sales screens exist only
// with the checkout module.
std::vector<shell::ScreenInfo> PlaceholderScreens(bool withCheckout);

}  // namespace qb::compose
