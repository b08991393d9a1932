/*
 * Lays out a row of options and keeps the chosen one as a value, not as an index. Clicks are taken
 * before anything is drawn, so the dot sits in the new option in the very frame that handles the
 * click.
 */
#include "internal/ui/components/inputs/radio_group.h"

#include <algorithm>

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Rect;

namespace {

constexpr float kOptionGapDp = 16;

// The ring, and the dot inside it when chosen, in one colour.
Dimensions layoutRing(Context& ctx, float sizeDp, bool chosen, toolkit::Color color) {
  const int s = ctx.Dp(sizeDp);
  const float round = static_cast<float>(s) / 2;
  toolkit::Ring(ctx, Rect::FromSize({}, {s, s}), round, static_cast<float>(ctx.Dp(2)), color);
  if (chosen) {
    // A quarter of the diameter, rounded to the nearest pixel and equal on all sides to keep the
    // dot centred: 20 px gives an inset of 5 and a dot of 10, 26 px gives 7 and 12.
    const int inset = (s + 2) / 4;
    toolkit::FillRounded(ctx, {inset, inset, s - inset, s - inset}, static_cast<float>(s - 2 * inset) / 2, color);
  }
  return Dimensions{{s, s}};
}

}  // namespace

Dimensions RadioGroup::Layout(Context& ctx, const Theme& theme) {
  changed = false;
  while (clicks.size() < Options.size()) clicks.emplace_back();
  for (std::size_t i = 0; i < Options.size(); ++i) {
    // Clicked comes first in the test, so it is called for every option in each frame, the chosen
    // one included. If several were clicked in one frame, the last in the list wins.
    if (!clicks[i].Clicked(ctx) || Options[i].Value == Value) continue;
    Value = Options[i].Value;
    changed = true;
  }
  const int gap = ctx.Dp(kOptionGapDp);
  toolkit::Point size{};
  for (std::size_t i = 0; i < Options.size(); ++i) {
    // size.x is the right edge of the row so far. Options 100 and 80 px wide at density 1 start at
    // 0 and 116 and make a row of 196.
    const int left = i == 0 ? 0 : size.x + gap;
    // Later options get only the width that is left, down to 0 but never negative; the row does
    // not wrap.
    const toolkit::Constraints rest{{0, 0}, {std::max(0, ctx.constraints.max.x - left), ctx.constraints.max.y}};
    const Dimensions placed =
        toolkit::Place(ctx, rest, {left, 0}, [&](Context& c) { return layoutOption(c, theme, i); });
    size.x = left + placed.size.x;
    size.y = std::max(size.y, placed.size.y);
  }
  return {size};
}

Dimensions RadioGroup::layoutOption(Context& ctx, const Theme& theme, std::size_t index) {
  const RadioOption& option = Options[index];
  const bool enabled = ctx.source.Enabled();
  const toolkit::Color ring = enabled ? BrandPrimary : P(theme).TextDisabled;
  const toolkit::Color caption = enabled ? P(theme).TextSecondary : P(theme).TextDisabled;
  return SurfaceClickable(
      ctx, clicks[index],
      [&](Context& c) {
        // The dot depends on the value alone: options that share it are all drawn chosen, and a
        // Value that matches none leaves every ring empty.
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            c, {toolkit::Rigid([&](Context& rc) { return layoutRing(rc, IconDp, option.Value == Value, ring); }),
                toolkit::Rigid([&](Context& lc) {
                  if (option.Label.empty()) return Dimensions{};
                  return toolkit::Inset{.left = 8}.Layout(lc, [&](Context& ic) {
                    return toolkit::LayoutLabel(ic, theme, {.sizeSp = theme.textSize * LabelSp / 16, .color = caption},
                                                option.Label);
                  });
                })});
      },
      option.Label, toolkit::Role::kRadio);
}

}  // namespace qb::components
