#pragma once

#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/ui/toolkit/draw_record.h"
#include "internal/ui/toolkit/testing/headless.h"

// Whether what a cashier may tap stays where it was: the clickable areas of
// one frame against those of later ones.
namespace qb::toolkit::testing {

// Every area of `before` that `after` drew elsewhere, or not at all, as
// "description [x0,y0 x1,y1] -> [...]" (or "-> gone"). Areas are matched by
// owner, in drawing order; empty ones are left out.
std::vector<std::string> MovedAreas(const DrawRecord& before, const DrawRecord& after);

// Draws frames `layout` over `span` of the driver's steady clock, one every
// `step`, and returns what moved in any of them against `before` (each area
// once, as first seen moved).
[[nodiscard]] std::vector<std::string> MovesOver(Headless& driver, FrameLayout layout, const DrawRecord& before,
                                                 clock::Duration span,
                                                 clock::Duration step = std::chrono::milliseconds(100));

}  // namespace qb::toolkit::testing
