/*
 * Draws text links as tappable areas. Each link goes through PointerClickable, which supplies the
 * 44 dp minimum, the hover veil and the focus outline, and a Flex places the text inside.
 * UnderlinedText lays out the text through TextBox first, since the bar's place comes from the
 * height that returns. The arrow form only extends the text and hands it to LinkButton.
 */
#include "internal/ui/components/buttons/links.h"

#include <string>

#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Alignment;
using toolkit::Axis;
using toolkit::Weight;

// A label in its own height, whatever minimum the row or column offers.
Dimensions TextBox(Context& ctx, const toolkit::Theme& theme, const toolkit::LabelStyle& style, std::string_view text) {
  Context c = ctx;
  // The target's minimum must not reach the label: a box stretched to it would put the bar of
  // UnderlinedText well below the letters.
  c.constraints.min = {};
  return toolkit::LayoutLabel(c, theme, style, text);
}

// The link text with a 1 dp bar along the bottom of its box.
Dimensions UnderlinedText(Context& ctx, const toolkit::Theme& theme, std::string_view text, Weight weight) {
  Dimensions d =
      TextBox(ctx, theme, {.weight = weight, .sizeSp = 14, .color = BrandPrimary, .align = toolkit::TextAlign::kMiddle},
              text);
  // For a box 20 px high at density 1 the bar runs from 19 to 20, with the link colour's alpha
  // scaled by 102/255.
  toolkit::Fill(ctx, {0, d.size.y - ctx.Dp(1), d.size.x, d.size.y}, MulAlpha(BrandPrimary, 102));
  return d;
}

}  // namespace

Dimensions LinkButton(Context& ctx, const toolkit::Theme& theme, Clickable& click, std::string_view text) {
  return PointerClickable(ctx, click, [&](Context& c) {
    return toolkit::Flex{.axis = Axis::kVertical, .alignment = Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](Context& tc) { return UnderlinedText(tc, theme, text, Weight::kMedium); })});
  });
}

Dimensions LinkButtonWithArrow(Context& ctx, const toolkit::Theme& theme, Clickable& click, std::string_view text) {
  std::string withArrow(text);
  withArrow += " \u2192";
  return LinkButton(ctx, theme, click, withArrow);
}

Dimensions LinkButtonDual(Context& ctx, const toolkit::Theme& theme, Clickable& click, std::string_view prefix,
                          std::string_view link) {
  std::string spaced(prefix);
  // The space belongs to the prefix, so the underline starts at the link's own text; an empty
  // prefix still leaves the space.
  spaced += ' ';
  return PointerClickable(ctx, click, [&](Context& c) {
    return toolkit::Flex{.axis = Axis::kHorizontal, .spacing = toolkit::Spacing::kSides, .alignment = Alignment::kMiddle}
        .Layout(c, {toolkit::Rigid([&](Context& tc) {
                      return TextBox(tc, theme, {.sizeSp = 14, .color = P(theme).TextSecondary}, spaced);
                    }),
                    toolkit::Rigid([&](Context& tc) { return UnderlinedText(tc, theme, link, Weight::kSemiBold); })});
  });
}

}  // namespace qb::components
