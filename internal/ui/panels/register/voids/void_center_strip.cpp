// The cancellations strip at the top of the register: one line in the tone
// of what needs the cashier most; a tap opens the centre.
#include <algorithm>

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/panels/register/voids/void_center.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/text/line_label.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {

// Taps are read before the summary is made, so a tap still opens the centre when the strip has
// nothing left to say in this frame. In that case it returns empty dimensions and takes no room,
// not even its bottom margin.
toolkit::Dimensions voidCenter::LayoutStrip(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (stripBtn_.Clicks(ctx) > 0) Open();
  const VoidSummary summary = summariseVoids(ownRecords(), waiting(), now());
  if (!summary.show) return {};
  const components::ToneColors colors = components::semanticFor(theme, summary.tone);
  const toolkit::LabelStyle style{.weight = toolkit::Weight::kSemiBold,
                                  .sizeSp = theme.textSize * 14 / 16,
                                  .color = colors.Foreground};
  // The border is a full rounded box with the surface painted over it one pixel further in, which
  // leaves a one-pixel ring. The inner radius is one less so the corners stay parallel, and it is
  // held at zero or above.
  auto under = [&](toolkit::Context& c, toolkit::Point size) {
    const float radius = static_cast<float>(c.Dp(10));
    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, size), radius, colors.Border);
    toolkit::FillRounded(c, {1, 1, size.x - 1, size.y - 1}, std::max(radius - 1, 0.0f), colors.Surface);
  };
  auto content = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 7, .right = 14, .bottom = 7, .left = 14}.Layout(c, [&](toolkit::Context& row) {
      // The action is rigid and the summary flexed, so on a narrow window the summary is cut and
      // the action keeps its full width.
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          row, {toolkit::Flexed(1, [&](toolkit::Context& t) {
                  return toolkit::LayoutLineLabel(t, theme, style, summary.text);
                }),
                toolkit::Rigid([&](toolkit::Context& a) {
                  return toolkit::Inset{.left = 12}.Layout(a, [&](toolkit::Context& l) {
                    return toolkit::LayoutLineLabel(l, theme, style, summary.action + "  ›");
                  });
                })});
    });
  };
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& c) {
    // Raises the minimum width to the maximum so the strip spans the register instead of shrinking
    // to its text.
    c.constraints.min.x = c.constraints.max.x;
    return components::SurfaceClickable(
        c, stripBtn_, [&](toolkit::Context& s) { return components::LayoutOver(s, under, content); }, summary.text);
  });
}

}  // namespace qb::register_panel
