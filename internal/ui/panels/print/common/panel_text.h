#pragma once

#include <string>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::print_panels {

// A report for the status line.
struct StatusReport {
  std::string text;
  bool failure = false;
};

// The status line's fixed colours.
inline constexpr toolkit::Color kFailureRed = toolkit::Rgb(0xEF4444);
inline constexpr toolkit::Color kSuccessGreen = toolkit::Rgb(0x10B981);

// One text in the body face at `sixteenths` of the theme's text size (16:
// the text size itself).
toolkit::Dimensions BodyText(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                             float sixteenths, toolkit::Color color, toolkit::Weight weight = toolkit::Weight::kNormal);

// The status line: red for a failure, green otherwise, at 14/16.
toolkit::Dimensions StatusLine(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                               bool failure);

// `w` laid out exactly `dp` wide, or across all the width offered when that is less.
toolkit::Dimensions FixedWidth(toolkit::Context& ctx, float dp, toolkit::Widget w);

// `w` with `dp` of space to its right, or above it; for a layout under way.
inline auto SpacedRight(float dp, toolkit::Widget w) {
  return [dp, w](toolkit::Context& c) { return toolkit::Inset{.right = dp}.Layout(c, w); };
}
inline auto SpacedAbove(float dp, toolkit::Widget w) {
  return [dp, w](toolkit::Context& c) { return toolkit::Inset{.top = dp}.Layout(c, w); };
}

// A row centred vertically, and a column.
inline constexpr toolkit::Flex kMiddleRow{.alignment = toolkit::Alignment::kMiddle};
inline constexpr toolkit::Flex kColumn{.axis = toolkit::Axis::kVertical};

// "1 copy", "2 copies".
std::string CopiesText(int copies);

// The text in double quotes, its quotes and backslashes escaped.
std::string Quoted(std::string_view text);

}  // namespace qb::print_panels
