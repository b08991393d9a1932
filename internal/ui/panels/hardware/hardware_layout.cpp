/*
 * Lays out a label beside its control, and a notice that stands alone, by nesting the toolkit's
 * inset, flex and label.
 */
#include "internal/ui/panels/hardware/hardware_layout.h"

#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::hardware {

toolkit::Dimensions layoutSplitRow(toolkit::Context& ctx, float labelShare, toolkit::Widget label,
                                   toolkit::Widget control) {
  return toolkit::Inset{.top = 6, .bottom = 6}.Layout(ctx, [&](toolkit::Context& row) {
    // The two shares add up to 1: 0.3 for the label leaves 0.7 for the control. A share above 1
    // would make the second one negative.
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        row, {toolkit::Flexed(labelShare, label), toolkit::Flexed(1 - labelShare, control)});
  });
}

toolkit::Dimensions layoutMissingService(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text) {
  return toolkit::Inset::Uniform(12).Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::LayoutLabel(c, theme, {.sizeSp = theme.textSize, .color = theme.palette.fg}, text);
  });
}

}  // namespace qb::hardware
