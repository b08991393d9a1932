#pragma once

#include <chrono>

#include "internal/clock/clock.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/input.h"

namespace qb::components {

// Controls that come into view where the cashier was tapping take no press
// for a moment, so that a tap aimed at what was there before is not taken
// by them.
inline constexpr clock::Duration kPressGuard = std::chrono::milliseconds(500);

// Takes every press over `rect` for `owner`, who acts on none, until
// kPressGuard after `shownAt`, and draws a frame when the guard ends.
void GuardPresses(toolkit::Context& ctx, toolkit::Tag owner, toolkit::Rect rect, clock::SteadyTime shownAt);

}  // namespace qb::components
