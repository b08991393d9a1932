/*
 * Draws and runs a tick box with a caption. A layout takes the frame's click first and then draws
 * from the value it leaves, so the tick changes in the same frame. Box and caption sit in one
 * clickable surface, which is also given the caption's text and the check box role.
 */
#include "internal/ui/components/inputs/check_box.h"

#include <array>

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Rect;

namespace {

// The box's outline, and the tick inside it when set, both in BrandPrimary.
Dimensions layoutBox(Context& ctx, bool ticked) {
  const int s = ctx.Dp(18);
  const float stroke = static_cast<float>(ctx.Dp(2));
  toolkit::Ring(ctx, Rect::FromSize({}, {s, s}), static_cast<float>(ctx.Dp(3)), stroke, BrandPrimary);
  if (ticked) {
    // Maps fractions of the box's side to pixels, so the tick scales with density: at 18 px,
    // (0.24, 0.52) becomes (4.32, 9.36).
    const auto at = [&](float x, float y) { return toolkit::PointF{x * static_cast<float>(s), y * static_cast<float>(s)}; };
    const std::array<toolkit::PointF, 3> tick = {at(0.24f, 0.52f), at(0.42f, 0.70f), at(0.76f, 0.32f)};
    toolkit::StrokePath(ctx, tick, stroke, BrandPrimary);
  }
  return Dimensions{{s, s}};
}

}  // namespace

Dimensions CheckBox::Layout(Context& ctx, const Theme& theme) {
  // Cleared before the click is read, so the flag covers one layout only and a value assigned by
  // the owner does not raise it.
  changed = false;
  if (click.Clicked(ctx)) {
    Value = !Value;
    changed = true;
  }
  return SurfaceClickable(
      ctx, click,
      [&](Context& c) {
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            c, {toolkit::Rigid([&](Context& bc) { return layoutBox(bc, Value); }),
                toolkit::Rigid([&](Context& lc) {
                  // Without a caption nothing is laid out here, so the 8 dp gap goes too.
                  if (Label.empty()) return Dimensions{};
                  return toolkit::Inset{.left = 8}.Layout(lc, [&](Context& ic) {
                    return toolkit::LayoutLabel(
                        ic, theme, {.sizeSp = theme.textSize * LabelSp / 16, .color = P(theme).TextSecondary}, Label);
                  });
                })});
      },
      Label, toolkit::Role::kCheckbox);
}

}  // namespace qb::components
