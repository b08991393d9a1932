#include "internal/ui/panels/incoming/view_parts.h"

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/label.h"
#include "internal/ui/toolkit/layout.h"

namespace qb::incoming {

toolkit::Dimensions centredInArea(toolkit::Context& ctx, toolkit::Widget content) {
  toolkit::Context area = ctx;
  area.constraints.min = ctx.constraints.max;
  return toolkit::Center(area, content);
}

toolkit::Dimensions screenHeading(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text) {
  return toolkit::LayoutLabel(ctx, theme,
                              {.stack = toolkit::FontStack::kHeading,
                               .weight = toolkit::Weight::kSemiBold,
                               .sizeSp = theme.textSize * 24 / 16,
                               .color = components::PaletteFor(theme).TextPrimary},
                              text);
}

}  // namespace qb::incoming
