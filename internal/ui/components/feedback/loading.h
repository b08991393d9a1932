#pragma once

#include <string_view>
#include <vector>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// Loading indicators: their phase comes from the wall clock of the frame and
// they ask for the next frame 16 ms after the frame time.
namespace qb::components {

// Points of a path being built, split into contours.
struct Path {
  std::vector<toolkit::PointF> points;
  std::vector<std::size_t> contourStarts;
};

// Adds an arc of 24 straight segments from angle a0 to a1 (radians,
// clockwise on screen), moving the pen to its start first unless it is there.
void arcTo(Path& path, float cx, float cy, float r, double a0, double a1);

// A faint ring with a quarter arc turning once every 900 ms.
toolkit::Dimensions Spinner(toolkit::Context& ctx, const toolkit::Theme& theme, float sizeDp, toolkit::Color color);

// A 16 dp spinner and a message.
toolkit::Dimensions LoadingRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);

// `rows` placeholder rows with a shimmer running down them.
toolkit::Dimensions SkeletonList(toolkit::Context& ctx, const toolkit::Theme& theme, int rows);

// Row `index` of `rows` at shimmer `phase` (0..1).
toolkit::Dimensions skeletonRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index, float phase, int rows);

}  // namespace qb::components
