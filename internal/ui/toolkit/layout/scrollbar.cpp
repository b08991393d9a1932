/*
 * Draws a scrollbar's indicator and turns drags on it into fractions of the content. Layout()
 * registers the input area under `this`, the tag by which TakeDrag() finds its events, and stores
 * the axis and scale they are read with. TakeDrag() therefore has to run before the frame's
 * Layout() replaces them.
 */
#include "internal/ui/toolkit/layout/scrollbar.h"

#include <algorithm>
#include <cmath>

#include "internal/ui/toolkit/paint.h"

namespace qb::toolkit {
namespace {

// The rectangle from (main0, cross0) to (main1, cross1) along `axis`.
Rect AxisRect(Axis axis, int main0, int cross0, int main1, int cross1) {
  const Point a = AlongAxis(axis, main0, cross0);
  const Point b = AlongAxis(axis, main1, cross1);
  return {a.x, a.y, b.x, b.y};
}

}  // namespace

float Scrollbar::TakeDrag(const Context& ctx) {
  float moved = 0;
  for (const InputEvent& e : ctx.source.Events(this)) {
    const int at = MainOf(axis_, e.position);
    switch (e.kind) {
      case InputEvent::Kind::kPress:
        dragging_ = true;
        grip_ = at;
        break;
      case InputEvent::Kind::kDrag:
      case InputEvent::Kind::kRelease:
        if (!dragging_) break;
        moved += static_cast<float>(at - grip_) * perPx_;
        // Each event counts only its step from the last one, so a drag can span frames.
        grip_ = at;
        dragging_ = e.kind == InputEvent::Kind::kDrag;
        break;
      case InputEvent::Kind::kCancel:
        dragging_ = false;
        break;
      default:
        break;
    }
  }
  return moved;
}

void Scrollbar::Layout(Context& ctx, const Theme& theme, Axis axis, Point size, ScrollView view) {
  axis_ = axis;
  // Cleared first, so a drag still held when the content comes to fit scrolls nothing.
  perPx_ = 0;
  if (view.Fits()) return;
  const int gap = ctx.Dp(kGapDp);
  const int track = std::max(MainOf(axis, size) - 2 * gap, 0);
  const float shown = std::clamp(view.end - view.start, 0.0f, 1.0f);
  // The track's length wins over the finger size when the strip is very short.
  const int length = std::min(std::max(ctx.Dp(theme.fingerSize), static_cast<int>(std::lround(shown * track))), track);
  const int travel = track - length;
  const float hidden = 1 - shown;
  // `hidden` is the largest start there can be: at 0.8 of 0.8 the indicator has gone its full
  // travel.
  const int at = hidden > 0 ? static_cast<int>(std::lround(travel * std::clamp(view.start / hidden, 0.0f, 1.0f))) : 0;
  if (travel > 0) perPx_ = hidden / static_cast<float>(travel);

  const int from = gap + at;
  const int to = from + length;
  // The whole strip across takes presses: the indicator alone is thin.
  AddInputArea(ctx, this, AxisRect(axis, from, 0, to, CrossOf(axis, size)));
  const Color color = ScaleAlpha(theme.palette.fg, ctx.source.Hovered(this) ? 200 : 150);
  FillRounded(ctx, AxisRect(axis, from, gap, to, gap + ctx.Dp(kWidthDp)), static_cast<float>(ctx.Dp(kRadiusDp)), color);
}

}  // namespace qb::toolkit
