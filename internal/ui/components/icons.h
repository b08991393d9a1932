#pragma once

#include <optional>
#include <string_view>

#include "internal/ui/toolkit/icon.h"

namespace qb::components {

// The kit's vector icons, by the role they are drawn in. Each is decoded once,
// on first use; one whose data does not decode is null, and drawing it draws
// nothing and takes no space.
struct KitIcons {
  const toolkit::VectorIcon* check = nullptr;         // check mark
  const toolkit::VectorIcon* closedList = nullptr;    // solid downward triangle
  const toolkit::VectorIcon* openList = nullptr;      // solid upward triangle
  const toolkit::VectorIcon* close = nullptr;         // close cross
  const toolkit::VectorIcon* error = nullptr;         // circle outline with an exclamation mark
  const toolkit::VectorIcon* unread = nullptr;        // filled speech bubble
  const toolkit::VectorIcon* cardReader = nullptr;    // credit card
  const toolkit::VectorIcon* bannerHeader = nullptr;  // filled warning triangle with an exclamation mark
};

const KitIcons& Icons();

// An icon from its encoded form; none when it does not decode.
std::optional<toolkit::VectorIcon> DecodeIcon(std::string_view encoded);

}  // namespace qb::components
