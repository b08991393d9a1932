/*
 * Draws the texts of a cart line by sending each through one scaling helper to the toolkit's
 * label. The name and options functions fix the font, weight and colour, and the options text is
 * joined elsewhere before it is measured.
 */
#include "internal/ui/panels/sale_texts/cart_label.h"

#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::sale_texts {

toolkit::Dimensions CartLabel(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::FontStack stack,
                              float sizeSp, toolkit::Weight weight, toolkit::Color color, std::string_view text,
                              toolkit::TextAlign align) {
  // Scales in proportion to the theme: at a textSize of 20, a 12 sp text is drawn at 15.
  return toolkit::LayoutLabel(
      ctx, theme,
      {.stack = stack, .weight = weight, .sizeSp = theme.textSize * sizeSp / 16, .color = color, .align = align},
      text);
}

toolkit::Dimensions CartLineName(toolkit::Context& ctx, const toolkit::Theme& theme, const checkout::CartItem& line) {
  return CartLabel(ctx, theme, toolkit::FontStack::kHeading, 16, toolkit::Weight::kSemiBold, theme.palette.fg,
                   line.Name);
}

toolkit::Dimensions CartLineOptions(toolkit::Context& ctx, const toolkit::Theme& theme,
                                    const checkout::CartItem& line) {
  const std::string options = OptionNames(line);
  // Returning before the inset keeps its 2 dp of top padding from adding height to a line without
  // options.
  if (options.empty()) return toolkit::Dimensions{};
  return toolkit::Inset{.top = 2}.Layout(ctx, [&](toolkit::Context& o) {
    return CartLabel(o, theme, toolkit::FontStack::kDefault, 12, toolkit::Weight::kNormal,
                     components::P(theme).TextTertiary, options);
  });
}

// Zero width, so the gap adds height without widening a column.
toolkit::Dimensions CartGap(toolkit::Context& ctx, float dp) { return {.size = {0, ctx.Dp(dp)}}; }

}  // namespace qb::sale_texts
