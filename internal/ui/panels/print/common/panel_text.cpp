/*
 * Draws the print panels' text and formats their small phrases. StatusLine picks a colour and goes
 * through BodyText, so both scale with the theme's text size.
 */
#include "internal/ui/panels/print/common/panel_text.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/ui/toolkit/text/label.h"

namespace qb::print_panels {

toolkit::Dimensions BodyText(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                             float sixteenths, toolkit::Color color, toolkit::Weight weight) {
  // With a text size of 16, 14 sixteenths give 14 sp.
  return toolkit::LayoutLabel(ctx, theme, {.weight = weight, .sizeSp = theme.textSize * sixteenths / 16, .color = color},
                              text);
}

toolkit::Dimensions StatusLine(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                               bool failure) {
  return BodyText(ctx, theme, text, 14, failure ? kFailureRed : kSuccessGreen);
}

toolkit::Dimensions FixedWidth(toolkit::Context& ctx, float dp, toolkit::Widget w) {
  // A copy, so the caller's constraints stay as they were.
  toolkit::Context c = ctx;
  // When 200 are asked for and 150 offered, both limits become 150.
  c.constraints.max.x = std::min(c.constraints.max.x, c.Dp(dp));
  c.constraints.min.x = c.constraints.max.x;
  return w(c);
}

// Only exactly 1 is singular; 0 gives "0 copies".
std::string CopiesText(int copies) { return fmt::format("{} {}", copies, copies == 1 ? "copy" : "copies"); }

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // The backslash goes in before the character it escapes.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace qb::print_panels
