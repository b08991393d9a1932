/*
 * Draws the fading circles that answer presses. Size and opacity are worked out in each call from
 * a press's age at the frame's time, so the drawing keeps no state of its own between frames.
 */
#include "internal/ui/components/ink.h"

#include <algorithm>
#include <cmath>

#include "internal/ui/components/color.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

void PaintRipples(toolkit::Context& ctx, const toolkit::Clickable& click, toolkit::Rect bounds) {
  bool moving = false;
  bool clipped = false;
  for (const toolkit::Press& press : click.History()) {
    const auto age = ctx.now - press.start;
    // A press dated after the frame's time has no ripple yet; at 400 ms t would reach 1, where
    // nothing is visible.
    if (age < std::chrono::nanoseconds::zero() || age >= kRippleDuration) continue;
    if (!clipped) {
      toolkit::PushClip(ctx, bounds);
      clipped = true;
    }
    moving = true;
    const float t = std::chrono::duration<float>(age) / std::chrono::duration<float>(kRippleDuration);
    // Grows to the farthest corner, fast at first, while it fades.
    const float dx = static_cast<float>(std::max(press.local.x, bounds.Width() - press.local.x));
    const float dy = static_cast<float>(std::max(press.local.y, bounds.Height() - press.local.y));
    // Halfway, at 200 ms, t is 0.5: the circle has 1 - 0.25 = 75% of its full radius and alpha is
    // 128.
    const float eased = 1 - (1 - t) * (1 - t);
    const int radius = static_cast<int>(std::ceil(std::hypot(dx, dy) * eased));
    const auto alpha = static_cast<std::uint8_t>(std::lround(255 * (1 - t)));
    const toolkit::Point c{bounds.x0 + press.local.x, bounds.y0 + press.local.y};
    toolkit::FillRounded(ctx, {c.x - radius, c.y - radius, c.x + radius, c.y + radius}, static_cast<float>(radius),
                         MulAlpha(kVeil, alpha));
  }
  // The clip is pushed only with the first live ripple, so the pop hangs on the same flag to stay
  // paired.
  if (clipped) toolkit::PopClip(ctx);
  if (moving) ctx.InvalidateAt(ctx.now + std::chrono::milliseconds(16));
}

}  // namespace qb::components
