#pragma once

#include <optional>

#include "internal/ui/toolkit/icon.h"

namespace qb::register_panel {

// The catalogue refresh control's glyph: a circular arrow turning clockwise.
// None when its data does not decode.
std::optional<toolkit::VectorIcon> DecodeRefreshIcon();

}  // namespace qb::register_panel
