/*
 * Draws the spinner, the loading row and the shimmering placeholder rows. The animation keeps no
 * state between frames: WallPhase turns the frame's wall clock into a fraction of a period, and
 * the shapes and opacities are computed from it. Spinner and SkeletonList then ask for a redraw of
 * their own rectangle, and that request keeps them moving. Spinner builds its ring and arc as
 * contours with arcTo and strokes them, while SkeletonList hands one phase to all its rows.
 */
#include "internal/ui/components/feedback/loading.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <span>

#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::PointF;

// A full ring bends 15 degrees per segment, the spinner's quarter arc 3.75.
constexpr int kArcSegments = 24;
constexpr std::int64_t kSpinnerPeriodNs = 900'000'000;
constexpr std::int64_t kShimmerPeriodNs = 1'400'000'000;
constexpr auto kRedrawAfter = std::chrono::milliseconds(16);

// The fraction of `periodNs` the wall clock stands at.
double WallPhase(const Context& ctx, std::int64_t periodNs) {
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ctx.wall.time_since_epoch()).count();
  // The remainder is taken in integers, so the later conversion to double handles a value below
  // one period instead of the whole time since the epoch.
  std::int64_t into = ns % periodNs;
  // % keeps the sign of the dividend, so a time before the epoch leaves a negative remainder: with
  // a 900 ms period, -100 ms becomes 800 ms.
  if (into < 0) into += periodNs;
  return static_cast<double>(into) / static_cast<double>(periodNs);
}

void StrokeContours(Context& ctx, const Path& path, float width, toolkit::Color color) {
  for (std::size_t i = 0; i < path.contourStarts.size(); ++i) {
    const std::size_t begin = path.contourStarts[i];
    // A contour ends where the next one starts, and the last at the end of the points. Starts 0
    // and 25 with 50 points give 0..25 and 25..50, stroked apart so that no line joins them.
    const std::size_t end = i + 1 < path.contourStarts.size() ? path.contourStarts[i + 1] : path.points.size();
    toolkit::StrokePath(ctx, std::span<const PointF>(path.points).subspan(begin, end - begin), width, color);
  }
}

// A bar of `fraction` of the width offered; it reports the whole width.
Dimensions Bar(Context& ctx, float fraction, float heightDp, toolkit::Color color) {
  const int width = static_cast<int>(static_cast<float>(ctx.constraints.max.x) * fraction);
  const int height = ctx.Dp(heightDp);
  if (width <= 0 || height <= 0) return {};
  toolkit::FillRounded(ctx, {0, 0, width, height}, static_cast<float>(ctx.Dp(4)), color);
  return {{ctx.constraints.max.x, height}};
}

}  // namespace

void arcTo(Path& path, float cx, float cy, float r, double a0, double a1) {
  auto at = [&](double a) {
    return PointF{static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))};
  };
  const PointF first = at(a0);
  // The comparison is exact: a start that differs at all from the last point opens a new contour.
  // A new contour gets 25 points, a continued one gains 24, since its start is already there.
  if (path.points.empty() || path.points.back().x != first.x || path.points.back().y != first.y) {
    path.contourStarts.push_back(path.points.size());
    path.points.push_back(first);
  }
  for (int i = 1; i <= kArcSegments; ++i) path.points.push_back(at(a0 + (a1 - a0) * i / kArcSegments));
}

Dimensions Spinner(Context& ctx, const Theme&, float sizeDp, toolkit::Color color) {
  const int s = ctx.Dp(sizeDp);
  // Returning here also skips the redraw request, so a spinner of no size causes no further
  // frames.
  if (s <= 0) return {};
  const double phase = WallPhase(ctx, kSpinnerPeriodNs);
  const int w = std::max(ctx.Dp(2), 1);
  const float c = static_cast<float>(s) / 2;
  // The stroke lies half on each side of its path, so the radius is drawn in by half the width: 16
  // px with a 2 px stroke gives radius 7 and an outer edge at 8.
  const float r = c - static_cast<float>(w) / 2;
  Path ring;
  arcTo(ring, c, c, r, 0, 2 * std::numbers::pi);
  StrokeContours(ctx, ring, static_cast<float>(w), MulAlpha(color, 51));
  Path arc;
  // Phase 0.25 starts the arc a quarter turn on from the right, pointing down.
  const double a0 = 2 * std::numbers::pi * phase;
  arcTo(arc, c, c, r, a0, a0 + std::numbers::pi / 2);
  StrokeContours(ctx, arc, static_cast<float>(w), color);
  // Only the spinner's own square changes by the next frame.
  ctx.InvalidateAt(ctx.now + kRedrawAfter, {0, 0, s, s});
  return {{s, s}};
}

Dimensions LoadingRow(Context& ctx, const Theme& theme, std::string_view text) {
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](Context& c) {
              // The row makes no redraw request itself; the spinner's own request keeps it
              // turning.
              return toolkit::Inset{.right = 10}.Layout(c, [&](Context& sc) { return Spinner(sc, theme, 16, BrandPrimary); });
            }),
            toolkit::Rigid([&](Context& c) {
              return toolkit::LayoutLabel(c, theme, {.sizeSp = theme.textSize * 14 / 16, .color = P(theme).TextSecondary},
                                          text);
            })});
}

Dimensions SkeletonList(Context& ctx, const Theme& theme, int rows) {
  if (rows <= 0) return {};
  // Read once for all rows, so that their lag behind each other comes from the index alone.
  const float phase = static_cast<float>(WallPhase(ctx, kShimmerPeriodNs));
  int y = 0;
  int width = 0;
  for (int i = 0; i < rows; ++i) {
    Dimensions d = toolkit::Place(ctx, toolkit::Constraints::Loose({ctx.constraints.max.x, std::max(ctx.constraints.max.y - y, 0)}),
                                  {0, y}, [&](Context& c) { return skeletonRow(c, theme, i, phase, rows); });
    // The 10 dp gap follows the last row too: at density 1 three rows of 32 px take 3 * 42 = 126.
    y += d.size.y + ctx.Dp(10);
    width = std::max(width, d.size.x);
  }
  const toolkit::Point size = ctx.constraints.Constrain({width, y});
  ctx.InvalidateAt(ctx.now + kRedrawAfter, toolkit::Rect::FromSize({}, size));
  return {size};
}

Dimensions skeletonRow(Context& ctx, const Theme& theme, int index, float phase, int rows) {
  // Row i lags by i / (3 * rows) of a cycle: with 3 rows the last is 2/9 behind the first. The
  // lower bound of 1 prevents a division by zero for 0 rows.
  const float lagSteps = std::max(3.0f * static_cast<float>(rows), 1.0f);
  // This can fall below 0: row 1 of 3 at phase 0.1 gives about -0.011, which the loop below wraps
  // to 0.989.
  float f = phase - static_cast<float>(index) / lagSteps;
  while (f < 0) f += 1;
  // A triangle wave: t climbs from 0 to 1 at f = 0.5 and falls back to 0, so the wrap from 1 to 0
  // causes no jump.
  const float t = 2 * f <= 1 ? 2 * f : 2 - 2 * f;
  // The alpha runs from 24 to 52, so the bars never vanish. With f = 0.1, t is 0.2 and 5.6 is cut
  // to 5, giving 29.
  const auto alpha = static_cast<std::uint8_t>(static_cast<int>(t * 28) + 24);
  const toolkit::Color bar = MulAlpha(P(theme).TextSecondary, alpha);
  Dimensions first = Bar(ctx, 0.34f, 14, bar);
  Dimensions second = toolkit::Place(ctx, toolkit::Constraints::Loose(ctx.constraints.max), {0, first.size.y},
                                     [&](Context& c) {
                                       return toolkit::Inset{.top = 8}.Layout(c, [&](Context& bc) { return Bar(bc, 0.62f, 10, bar); });
                                     });
  return {{std::max(first.size.x, second.size.x), first.size.y + second.size.y}};
}

}  // namespace qb::components
