/*
 * Paints the scenes' backdrop and turns their dp coordinates into pixels, so a scene can state
 * fixed positions for any density.
 */
#include "tests/gallery/scene_layout.h"

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::gallery {

void FillBackground(toolkit::Context& ctx, const toolkit::Theme& theme) {
  toolkit::Fill(ctx, toolkit::Rect::FromSize({}, ctx.constraints.max), components::P(theme).Background);
}

toolkit::Dimensions At(toolkit::Context& ctx, toolkit::Point atDp, toolkit::Point maxDp, toolkit::Widget w) {
  auto px = [&](toolkit::Point dp) {
    return toolkit::Point{ctx.Dp(static_cast<float>(dp.x)), ctx.Dp(static_cast<float>(dp.y))};
  };
  // Loose sets no minimum, so `w` may come out smaller than `maxDp`; the size returned is in
  // pixels.
  return toolkit::Place(ctx, toolkit::Constraints::Loose(px(maxDp)), px(atDp), w);
}

}  // namespace qb::gallery
