/*
 * Filters the shell's fixed screen table for one window; adding a screen that depends on checkout
 * means extending the condition in the loop.
 */
#include "internal/ui/compose/registration.h"

namespace qb::compose {

std::vector<shell::ScreenInfo> WindowScreens(bool withCheckout) {
  std::vector<shell::ScreenInfo> screens;
  for (const shell::ScreenInfo& screen : shell::kScreens) {
    const bool needsCheckout =
        screen.ID == shell::kSavedTabsScreen.ID || screen.ID == shell::kOfflineOrdersScreen.ID;
    if (needsCheckout && !withCheckout) continue;
    screens.push_back(screen);
  }
  return screens;
}

}  // namespace qb::compose
