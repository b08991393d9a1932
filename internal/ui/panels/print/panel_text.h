#pragma once

#include <string>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/geometry.h"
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

// The text in double quotes, its quotes and backslashes escaped.
std::string Quoted(std::string_view text);

}  // namespace qb::print_panels
