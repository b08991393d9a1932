#pragma once

#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// A dark chip with `text`, 10 dp right of an anchor of `anchor` px whose
// top-left is the current origin, centred on it vertically and drawn above
// the whole frame, outside the caller's clips. Takes no space.
void Tooltip(toolkit::Context& ctx, const toolkit::Theme& theme, bool show, toolkit::Point anchor,
             std::string_view text);

// The chip alone: at most 280 x 96 dp.
toolkit::Dimensions tooltipChip(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);

}  // namespace qb::components
