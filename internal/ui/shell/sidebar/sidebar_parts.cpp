/*
 * Sizes and places content for the sidebar: a fill painted beneath it, a centring offset, or a
 * minimum width raised to the maximum.
 */
#include "internal/ui/shell/sidebar/sidebar_parts.h"

#include "internal/ui/components/layers.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::shell::sidebar_parts {

toolkit::Dimensions Backdrop(toolkit::Context& ctx, bool show, toolkit::Color fill, toolkit::Widget content) {
  auto under = [&](toolkit::Context& c, toolkit::Point size) {
    if (show) toolkit::FillRounded(c, toolkit::Rect::FromSize({}, size), static_cast<float>(c.Dp(kCornerDp)), fill);
  };
  // LayoutOver hands `under` the content's size, so the fill needs no measuring here.
  return components::LayoutOver(ctx, under, content);
}

void DrawCentred(toolkit::Context& ctx, toolkit::Point box, toolkit::Widget content) {
  toolkit::Measured m = toolkit::Measure(ctx, toolkit::Constraints::Loose(box), content);
  // Halves are whole pixels: 7 px in a 40 px box starts at 16.
  ctx.ops->SetOffset(m.slot, {(box.x - m.dims.size.x) / 2, (box.y - m.dims.size.y) / 2});
  ctx.ops->Call(m.recording);
}

toolkit::Context FullWidth(const toolkit::Context& ctx) {
  toolkit::Context c = ctx;
  // Only the copy changes; the caller's constraints stay as they were.
  c.constraints.min.x = c.constraints.max.x;
  return c;
}

}  // namespace qb::shell::sidebar_parts
