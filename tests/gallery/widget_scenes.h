#pragma once

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// The scenes of the kit's widgets, one file each, listed in scenes.cpp.
namespace qb::gallery {

// Every button and link style in each state: normal, hovered, focused,
// pressed and disabled.
void ButtonsScene(toolkit::Context& ctx, const toolkit::Theme& theme);

}  // namespace qb::gallery
