#pragma once

#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/testing/headless.h"

// Whether what a cashier may tap stays where it was: the clickable areas of
// one frame against those of later ones.
namespace qb::toolkit::testing {

// Every area of `before` that `after` drew elsewhere, or not at all, as
// "description [x0,y0 x1,y1] -> [...]" (or "-> gone"). An area that `after`
// draws again at the same place, as the same kind of control, stayed;
// others are matched by owner, in drawing order, and one that grew in place
// (holding every point it held) stayed too. Empty ones are left out.
std::vector<std::string> MovedAreas(const DrawRecord& before, const DrawRecord& after);

// Draws frames `layout` over `span` of the driver's steady clock, one every
// `step`, and returns what moved in any of them against `before` (each area
// once, as first seen moved).
[[nodiscard]] std::vector<std::string> MovesOver(Headless& driver, FrameLayout layout, const DrawRecord& before,
                                                 clock::Duration span,
                                                 clock::Duration step = std::chrono::milliseconds(100));

// The same over frames whose times come from `frames`, the clock a
// composition gave the driver (Headless::Options::clock): the span passes on
// that clock while the composition's tasks run on their own threads, one
// frame every `step` or so.
[[nodiscard]] std::vector<std::string> MovesOver(Headless& driver, FrameLayout layout, const DrawRecord& before,
                                                 const clock::Clock& frames, clock::Duration span,
                                                 clock::Duration step = std::chrono::milliseconds(100));

}  // namespace qb::toolkit::testing
