/*
 * Small drawing helpers for the till screen: themed text, a rounded box around a widget, space
 * below a widget, and a width limit. They keep no state; each works from the context and style it
 * is given and leaves the real layout to the toolkit.
 */
#include "internal/ui/panels/till/till_view_parts.h"

#include <algorithm>

#include "internal/ui/components/layers.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::till_panel {

toolkit::Dimensions TillText(toolkit::Context& ctx, const toolkit::Theme& theme, const TillTextStyle& style,
                             std::string_view text) {
  // Scales the style's size by the theme's: 14 sp stays 14 at a text size of 16 and becomes 17.5
  // at 20.
  return toolkit::LayoutLabel(ctx, theme,
                              {.stack = style.display ? toolkit::FontStack::kHeading : toolkit::FontStack::kBody,
                               .weight = style.weight,
                               .sizeSp = theme.textSize * style.sp / 16,
                               .color = style.color,
                               .align = style.align},
                              text);
}

toolkit::Dimensions TillBox(toolkit::Context& ctx, const TillBoxStyle& style, toolkit::Widget content) {
  auto under = [&](toolkit::Context& c, toolkit::Point size) {
    const float r = static_cast<float>(c.Dp(style.radiusDp));
    const toolkit::Rect all = toolkit::Rect::FromSize({}, size);
    if (!style.outline) {
      toolkit::FillRounded(c, all, r, style.fill);
      return;
    }
    // The outline is a full rounded rectangle with the fill painted over it, 1 px smaller on each
    // side, so the order matters. The inner radius shrinks by the same pixel to keep the ring
    // even, and stops at 0 for square corners.
    toolkit::FillRounded(c, all, r, *style.outline);
    toolkit::FillRounded(c, {1, 1, size.x - 1, size.y - 1}, std::max(r - 1, 0.0f), style.fill);
  };
  return components::LayoutOver(ctx, under, [&](toolkit::Context& c) { return style.inset.Layout(c, content); });
}

toolkit::Dimensions SpaceBelow(toolkit::Context& ctx, float dp, toolkit::Widget w) {
  return toolkit::Inset{.bottom = dp}.Layout(ctx, w);
}

toolkit::Context AtMostWide(const toolkit::Context& ctx, float dp) {
  toolkit::Context c = ctx;
  c.constraints.max.x = std::min(c.constraints.max.x, c.Dp(dp));
  // Lowers the minimum too, so it never exceeds the new maximum: a minimum of 500 under a limit of
  // 400 px becomes 400.
  c.constraints.min.x = std::min(c.constraints.min.x, c.constraints.max.x);
  return c;
}

}  // namespace qb::till_panel
