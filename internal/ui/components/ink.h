#pragma once

#include <chrono>

#include "internal/ui/toolkit/clickable.h"

namespace qb::components {

// The grey veil of a hovered or focused clickable.
inline constexpr toolkit::Color kVeil = toolkit::Rgba(0x888888, 68);
// How long an ink ripple grows and fades after its press.
inline constexpr std::chrono::milliseconds kRippleDuration{400};

// One ripple per recent press of `click`, each a circle growing from its
// press point and fading out, cut to `bounds`; asks for the next frame 16 ms
// later while any of them moves.
void PaintRipples(toolkit::Context& ctx, const toolkit::Clickable& click, toolkit::Rect bounds);

}  // namespace qb::components
