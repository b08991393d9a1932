#pragma once

#include <span>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// What the screen's views share.
namespace qb::incoming {

// The content centred in all the space offered.
toolkit::Dimensions centredInArea(toolkit::Context& ctx, toolkit::Widget content);

// A view's title: the heading face at 24/16 of the text size, SemiBold.
toolkit::Dimensions screenHeading(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);

// `count` rows top to bottom, `gapDp` between neighbours, each as wide as
// the column allows.
toolkit::Dimensions column(toolkit::Context& ctx, std::size_t count,
                           toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> row,
                           float gapDp = 0);

// `count` items left to right, each at its own width.
toolkit::Dimensions inRow(toolkit::Context& ctx, std::size_t count,
                        toolkit::FunctionRef<toolkit::Dimensions(toolkit::Context&, std::size_t)> item);

// The widgets top to bottom at their natural heights, 12 dp between
// neighbours.
toolkit::Dimensions stack(toolkit::Context& ctx, std::span<const toolkit::Widget> widgets);

// The widget at the left of the whole width offered.
toolkit::Dimensions leftAligned(toolkit::Context& ctx, toolkit::Widget widget);

}  // namespace qb::incoming
