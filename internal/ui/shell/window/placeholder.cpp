/*
 * Draws the stored title as a single middle-aligned label in the theme's foreground colour.
 */
#include "internal/ui/shell/window/placeholder.h"

#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::shell {

toolkit::Dimensions PlaceholderPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The heading grows with the theme's text size: 16 gives 34 and 20 gives 42.5.
  const toolkit::LabelStyle heading{.sizeSp = theme.textSize * 34 / 16,
                                    .color = theme.palette.fg,
                                    .align = toolkit::TextAlign::kMiddle};
  toolkit::Context area = ctx;
  // Raising the minimum to the maximum makes the centred area fill all the space offered, not just
  // the label's size.
  area.constraints.min = ctx.constraints.max;
  return toolkit::Center(area, [&](toolkit::Context& c) { return toolkit::LayoutLabel(c, theme, heading, title_); });
}

}  // namespace qb::shell
