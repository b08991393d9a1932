/*
 * Places a run of children one after another, down or across, calling the callback once per index
 * in order. The size gathered so far is both the next child's offset and what is taken off the
 * space offered to it.
 */
#include "internal/ui/components/layout/rows.h"

#include <algorithm>

#include "internal/ui/toolkit/layout/layout.h"

namespace qb::components {

toolkit::Dimensions LayoutColumn(toolkit::Context& ctx, std::size_t count,
                               toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> row) {
  toolkit::Point size{};
  for (std::size_t i = 0; i < count; ++i) {
    // The minimum height is dropped so that a row is not stretched, while the minimum width is
    // kept. In a height of 100, a first row of 60 leaves 40; once rows overrun, the rest are
    // offered 0, not a negative height.
    const toolkit::Constraints rest{{ctx.constraints.min.x, 0},
                                    {ctx.constraints.max.x, std::max(0, ctx.constraints.max.y - size.y)}};
    const toolkit::Dimensions placed =
        toolkit::Place(ctx, rest, {0, size.y}, [&](toolkit::Context& c) { return row(c, i); });
    size.x = std::max(size.x, placed.size.x);
    size.y += placed.size.y;
  }
  // The sum is returned as it is, not fitted to the constraints; a count of 0 gives a zero size.
  return {size};
}

toolkit::Dimensions LayoutRow(toolkit::Context& ctx, std::size_t count,
                              toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> item) {
  toolkit::Point size{};
  for (std::size_t i = 0; i < count; ++i) {
    // The mirror case: the minimum height is passed on to each item, the minimum width is not.
    const toolkit::Constraints rest{{0, ctx.constraints.min.y},
                                    {std::max(0, ctx.constraints.max.x - size.x), ctx.constraints.max.y}};
    const toolkit::Dimensions placed =
        toolkit::Place(ctx, rest, {size.x, 0}, [&](toolkit::Context& c) { return item(c, i); });
    size.x += placed.size.x;
    size.y = std::max(size.y, placed.size.y);
  }
  return {size};
}

}  // namespace qb::components
