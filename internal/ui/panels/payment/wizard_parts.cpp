/*
 * Lays out the heading, footer and centred content that the wizard's steps share, and sets up
 * their text fields. The layout functions wrap the toolkit's Inset and Flex and return the
 * dimensions these report.
 */
#include "internal/ui/panels/payment/wizard_parts.h"

#include <utility>

#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::payment_panel {

toolkit::Dimensions StepHeading(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text) {
  return toolkit::Inset{.bottom = 16}.Layout(ctx, [&](toolkit::Context& c) {
    return screen_kit::LookupText(c, theme, 20, toolkit::Weight::kSemiBold, theme.palette.fg, text,
                                  toolkit::FontStack::kHeading);
  });
}

void SingleLineField(components::TextField& field, std::string label, std::string hint) {
  field.Label = std::move(label);
  field.Hint = std::move(hint);
  field.Editor.SetSingleLine(true);
}

toolkit::Dimensions FooterRow(toolkit::Context& ctx, toolkit::Widget start, toolkit::Widget end) {
  return toolkit::Inset{.top = 16}.Layout(ctx, [&](toolkit::Context& c) {
    // Forces the row to the full width, as kBetween can only share out spare space: children of 80
    // and 100 in a width of 400 end up 220 apart.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid(start), toolkit::Rigid(end)});
  });
}

toolkit::Dimensions CentredAcross(toolkit::Context& ctx, toolkit::Widget content) {
  // The column must be as wide as the offer for kMiddle to centre across it.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid(content)});
}

}  // namespace qb::payment_panel
