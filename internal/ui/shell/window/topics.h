#pragma once

#include <string>

#include "internal/events/topic.h"

namespace qb::shell {

// The window's theme changed; the payload is the new mode.
inline constexpr events::Topic<std::string> kThemeChanged{"ui.theme_changed"};

}  // namespace qb::shell
