/*
 * Plain case-sensitive text comparisons with no state: "Dark" toggles to light, is no stored
 * choice and configures light, since nothing trims or folds the text.
 */
#include "internal/ui/shell/theme/theme_mode.h"

namespace qb::shell {

ThemeMode ToggledMode(std::string_view current) {
  return ThemeMode(current == kLightMode ? kDarkMode : kLightMode);
}

std::optional<ThemeMode> StoredMode(std::string_view stored) {
  if (stored == kLightMode || stored == kDarkMode) return ThemeMode(stored);
  return std::nullopt;
}

ThemeMode ConfiguredMode(std::string_view configured) {
  return ThemeMode(configured == kDarkMode ? kDarkMode : kLightMode);
}

}  // namespace qb::shell
