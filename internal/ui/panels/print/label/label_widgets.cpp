/*
 * Places widgets one after another, across or down, and returns the total size used, with gaps
 * only between items.
 */
#include "internal/ui/panels/print/label/label_widgets.h"

#include <algorithm>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

toolkit::Dimensions PillRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                            std::initializer_list<PillChoice> pills) {
  toolkit::Point size{};
  for (const PillChoice& pill : pills) {
    // Pills 50 and 30 wide with a gap of 4 start at 0 and 54 and take 84 in all.
    const int left = size.x == 0 ? 0 : size.x + ctx.Dp(4);
    // Clamped at zero, so pills past the edge get no negative width.
    const toolkit::Constraints rest{{}, {std::max(0, ctx.constraints.max.x - left), ctx.constraints.max.y}};
    const toolkit::Dimensions placed = toolkit::Place(ctx, rest, {left, 0}, [&](toolkit::Context& c) {
      return pill.chosen ? components::PillButton(c, theme, *pill.click, pill.text)
                         : components::PillButtonGhost(c, theme, *pill.click, pill.text);
    });
    size.x = left + placed.size.x;
    size.y = std::max(size.y, placed.size.y);
  }
  return {size};
}

toolkit::Dimensions SpacedRows(toolkit::Context& ctx, float gapDp, std::initializer_list<toolkit::Widget> rows) {
  toolkit::Point size{};
  for (const toolkit::Widget& row : rows) {
    const int top = size.y == 0 ? 0 : size.y + ctx.Dp(gapDp);
    const toolkit::Constraints rest{{ctx.constraints.min.x, 0},
                                    {ctx.constraints.max.x, std::max(0, ctx.constraints.max.y - top)}};
    const toolkit::Dimensions placed = toolkit::Place(ctx, rest, {0, top}, row);
    // A row without height leaves the size as it was, so its gap is dropped too: heights 20, 0 and
    // 16 with a gap of 4 give 40, not 44.
    if (placed.size.y == 0) continue;
    size.x = std::max(size.x, placed.size.x);
    size.y = top + placed.size.y;
  }
  return {size};
}

}  // namespace qb::print_panels
