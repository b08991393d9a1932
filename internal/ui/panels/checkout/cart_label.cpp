/*
 * Draws cart text in sizes that follow the theme, and makes the vertical gaps between rows.
 */
#include "internal/ui/panels/checkout/cart_label.h"

namespace qb::checkout_panel {

toolkit::Dimensions CartLabel(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::FontStack stack,
                              float sizeSp, toolkit::Weight weight, toolkit::Color color, std::string_view text,
                              toolkit::TextAlign align) {
  // Sizes are written for a theme text size of 16: at 20, a 14 label is laid out at 17.5.
  return toolkit::LayoutLabel(
      ctx, theme,
      {.stack = stack, .weight = weight, .sizeSp = theme.textSize * sizeSp / 16, .color = color, .align = align},
      text);
}

// Zero width, so a gap adds height without widening its column.
toolkit::Dimensions CartGap(toolkit::Context& ctx, float dp) { return {.size = {0, ctx.Dp(dp)}}; }

}  // namespace qb::checkout_panel
