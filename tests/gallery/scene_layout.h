#pragma once

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// Placing things in the gallery's scenes.
namespace qb::gallery {

// The palette's background over the whole scene.
void FillBackground(toolkit::Context& ctx, const toolkit::Theme& theme);

// Lays `w` out at `atDp` with up to `maxDp` of room.
toolkit::Dimensions At(toolkit::Context& ctx, toolkit::Point atDp, toolkit::Point maxDp, toolkit::Widget w);

}  // namespace qb::gallery
