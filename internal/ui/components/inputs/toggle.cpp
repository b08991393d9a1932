/*
 * Draws an on/off switch with an optional caption and flips its value on a click. Layout reads the
 * click before it draws, so the new state shows in the same frame, then lays out the caption and
 * layoutSwitch in a row. Only the switch is wrapped in the clickable.
 */
#include "internal/ui/components/inputs/toggle.h"

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Rect;

toolkit::Color toggleOffColor(const Theme& theme) { return IsDark(theme) ? P(theme).Border : P(theme).TextDisabled; }

Dimensions Toggle::Layout(Context& ctx, const Theme& theme) {
  // Cleared on each layout, so a change is reported until the next one and no longer.
  changed = false;
  if (click.Clicked(ctx)) {
    Value = !Value;
    changed = true;
  }
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](Context& c) {
              // Returns before the inset, so a switch without a caption has no 12 dp gap on its
              // left.
              if (Label.empty()) return Dimensions{};
              return toolkit::Inset{.right = 12}.Layout(c, [&](Context& lc) {
                return toolkit::LayoutLabel(lc, theme,
                                            {.weight = toolkit::Weight::kMedium,
                                             .sizeSp = theme.textSize * 14 / 16,
                                             .color = P(theme).TextSecondary},
                                            Label);
              });
            }),
            toolkit::Rigid([&](Context& c) { return layoutSwitch(c, theme); })});
}

// The knob is drawn at its end position at once: no tween.
Dimensions Toggle::layoutSwitch(Context& ctx, const Theme& theme) {
  return PointerClickable(
      ctx, click,
      [&](Context& c) {
        const int w = c.Dp(44), h = c.Dp(24), p = c.Dp(2), k = c.Dp(20);
        toolkit::FillRounded(c, Rect::FromSize({}, {w, h}), static_cast<float>(h / 2),
                             Value ? BrandPrimary : toggleOffColor(theme));
        // The knob keeps 2 dp to the track's end: at density 1 it starts at 44 - 2 - 20 = 22 when
        // on and at 2 when off.
        const int x = Value ? w - p - k : p;
        const float round = static_cast<float>(k / 2);
        // The shadow comes first and 1 px lower, so only a sliver shows below the knob.
        toolkit::FillRounded(c, {x, p + 1, x + k, p + k + 1}, round, Rgba(0x000000, 26));
        toolkit::FillRounded(c, {x, p, x + k, p + k}, round, OnAccent);
        return Dimensions{{w, h}};
      },
      Description);
}

}  // namespace qb::components
