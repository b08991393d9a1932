#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb::shell {

// "light" or "dark". Kept as text: a mode handed in from elsewhere keeps
// its value, and every rule below says what any other value means.
using ThemeMode = std::string;

inline constexpr std::string_view kLightMode = "light";
inline constexpr std::string_view kDarkMode = "dark";

// The theme toggle: "light" becomes "dark", every other mode "light".
ThemeMode ToggledMode(std::string_view current);

// The stored "ui.theme" row: exactly "dark" or "light"; any other text,
// "Dark" included, is no choice.
std::optional<ThemeMode> StoredMode(std::string_view stored);

// The configuration's "ui.theme": dark only when exactly "dark".
ThemeMode ConfiguredMode(std::string_view configured);

}  // namespace qb::shell
