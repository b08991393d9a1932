/*
 * Places content for the incoming screen's views: centred, stacked in a column, set in a row or
 * held at the left edge. The column and row helpers ask for each child by index, offer it the room
 * its predecessors left, and return the extent used along their direction with the largest one
 * across it. Callers therefore compute no positions themselves.
 */
#include "internal/ui/panels/incoming/view_parts.h"

#include <algorithm>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::incoming {

toolkit::Dimensions centredInArea(toolkit::Context& ctx, toolkit::Widget content) {
  // The minimum is raised on a copy, so the content is centred in the full space while the
  // caller's constraints stay as they were.
  toolkit::Context area = ctx;
  area.constraints.min = ctx.constraints.max;
  return toolkit::Center(area, content);
}

toolkit::Dimensions screenHeading(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text) {
  // A text size of 16 gives a 24 sp title, 14 gives 21.
  return toolkit::LayoutLabel(ctx, theme,
                              {.stack = toolkit::FontStack::kHeading,
                               .weight = toolkit::Weight::kSemiBold,
                               .sizeSp = theme.textSize * 24 / 16,
                               .color = components::PaletteFor(theme).TextPrimary},
                              text);
}

toolkit::Dimensions column(toolkit::Context& ctx, std::size_t count,
                           toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> row, float gapDp) {
  const int gap = ctx.Dp(gapDp);
  toolkit::Point size{};
  for (std::size_t i = 0; i < count; ++i) {
    // The gap goes before each row but the first: heights 30 and 20 with a gap of 12 put the
    // second row at 42 and end the column at 62.
    const int top = i == 0 ? 0 : size.y + gap;
    // The minimum height is dropped so that a row keeps its natural height. Once the column is
    // full, further rows are offered 0, not a negative height.
    const toolkit::Constraints rest{{ctx.constraints.min.x, 0},
                                    {ctx.constraints.max.x, std::max(0, ctx.constraints.max.y - top)}};
    const toolkit::Dimensions placed =
        toolkit::Place(ctx, rest, {0, top}, [&](toolkit::Context& c) { return row(c, i); });
    size.x = std::max(size.x, placed.size.x);
    size.y = top + placed.size.y;
  }
  return {size};
}

toolkit::Dimensions inRow(toolkit::Context& ctx, std::size_t count,
                        toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> item) {
  toolkit::Point size{};
  for (std::size_t i = 0; i < count; ++i) {
    // Of 100 pixels, an item after one 70 wide is offered 30. The zero minimum lets it stay
    // narrower.
    const toolkit::Constraints rest{{0, 0}, {std::max(0, ctx.constraints.max.x - size.x), ctx.constraints.max.y}};
    const toolkit::Dimensions placed =
        toolkit::Place(ctx, rest, {size.x, 0}, [&](toolkit::Context& c) { return item(c, i); });
    size.x += placed.size.x;
    size.y = std::max(size.y, placed.size.y);
  }
  return {size};
}

toolkit::Dimensions stack(toolkit::Context& ctx, std::span<const toolkit::Widget> widgets) {
  return column(ctx, widgets.size(), [&](toolkit::Context& c, std::size_t i) { return widgets[i](c); }, 12);
}

toolkit::Dimensions leftAligned(toolkit::Context& ctx, toolkit::Widget widget) {
  // The flexible filler takes up the width the widget leaves and reports no height, so the row's
  // height comes from the widget.
  return toolkit::Flex{}.Layout(ctx, {toolkit::Rigid(widget), toolkit::Flexed(1, [](toolkit::Context& c) {
                                        return toolkit::Dimensions{{c.constraints.min.x, 0}};
                                      })});
}

}  // namespace qb::incoming
