/*
 * Draws single lines of text for the print panels and quotes strings. Sizes are given in
 * sixteenths of the theme's text size, so they scale with it: at a text size of 16, StatusLine's
 * 14 gives 14 sp.
 */
#include "internal/ui/panels/print/panel_text.h"

#include "internal/ui/toolkit/label.h"

namespace qb::print_panels {

toolkit::Dimensions BodyText(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                             float sixteenths, toolkit::Color color, toolkit::Weight weight) {
  return toolkit::LayoutLabel(ctx, theme, {.weight = weight, .sizeSp = theme.textSize * sixteenths / 16, .color = color},
                              text);
}

toolkit::Dimensions StatusLine(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text,
                               bool failure) {
  return BodyText(ctx, theme, text, 14, failure ? kFailureRed : kSuccessGreen);
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // The backslash goes in before the character it escapes: a"b becomes "a\"b".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace qb::print_panels
