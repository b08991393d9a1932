/*
 * Draws the surfaces and small parts that screens are built from: cards, section headers, dividers
 * and a selection mark. Card is the base, painting its shadow, border and surface beneath padded
 * content through LayoutOver, and StatCard fills one with a value over a caption. Colours come
 * from the theme's palette, except for the brand and accent colours.
 */
#include "internal/ui/components/layout/cards.h"

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Dimensions;
using toolkit::Rect;
using toolkit::Weight;

Color CardBg(const Theme& theme) { return P(theme).SurfaceElevated; }
Color CardBorderColor(const Theme& theme) { return P(theme).Border; }
Color cardShadow(const Theme& theme) { return P(theme).ShadowColor; }

// The size returned covers the content and its padding but not the shadow, which reaches 3 dp
// below it; a parent that clips or packs cards tightly has to leave room for that.
Dimensions Card(Context& ctx, const Theme& theme, Widget content) {
  // Runs after the content is laid out, with the padded size. The three fills go from back to
  // front, so their order matters.
  auto under = [&](Context& c, Point size) {
    const float r = static_cast<float>(c.Dp(14));
    const Rect all = Rect::FromSize({}, size);
    toolkit::FillRounded(c, all.Offset({0, c.Dp(3)}), r, cardShadow(theme));
    toolkit::FillRounded(c, all, r, CardBorderColor(theme));
    // The border is what remains of the fill beneath: this one is 1 px smaller on each side, and
    // its radius is 1 less so that the corners stay concentric. The floor of 0 guards against a
    // negative radius at tiny densities.
    toolkit::FillRounded(c, {1, 1, size.x - 1, size.y - 1}, std::max(r - 1, 0.0f), CardBg(theme));
  };
  return LayoutOver(ctx, under, [&](Context& c) { return toolkit::Inset::Uniform(24).Layout(c, content); });
}

Dimensions SectionHeader(Context& ctx, const Theme& theme, std::string_view title) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](Context& c) {
              // Sizes scale with the theme's text size: at 16 this gives 12.
              return toolkit::LayoutLabel(
                  c, theme,
                  {.weight = Weight::kSemiBold, .sizeSp = theme.textSize * 12 / 16, .color = P(theme).TextSecondary},
                  title);
            }),
            toolkit::Rigid([&](Context& c) {
              return toolkit::Inset{.top = 4, .bottom = 8}.Layout(c, [&](Context& ic) { return Divider(ic, theme); });
            })});
}

Dimensions Divider(Context& ctx, const Theme& theme) {
  // Takes the whole offered width, so it needs a bounded one; in an unbounded row it would be as
  // wide as the limit.
  const Point size{ctx.constraints.max.x, ctx.Dp(1)};
  toolkit::Fill(ctx, Rect::FromSize({}, size), P(theme).Divider);
  return {size};
}

Dimensions StatCard(Context& ctx, const Theme& theme, std::string_view value, std::string_view caption) {
  return Card(ctx, theme, [&](Context& cc) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
        cc, {toolkit::Rigid([&](Context& c) {
               // Three times the theme's text size, so 48 at a text size of 16.
               return toolkit::LayoutLabel(c, theme,
                                           {.stack = toolkit::FontStack::kHeading,
                                            .weight = Weight::kSemiBold,
                                            .sizeSp = theme.textSize * 48 / 16,
                                            .color = BrandPrimary},
                                           value);
             }),
             toolkit::Rigid([&](Context& c) {
               return toolkit::Inset{.top = 4}.Layout(c, [&](Context& ic) {
                 return toolkit::LayoutLabel(ic, theme,
                                             {.sizeSp = theme.textSize * 12 / 16, .color = P(theme).TextSecondary},
                                             caption);
               });
             })});
  });
}

// Has a fixed size and doesn't look at the constraints it is given.
Dimensions SelectionMark(Context& ctx) {
  const int s = ctx.Dp(24);
  toolkit::FillRounded(ctx, {0, 0, s, s}, static_cast<float>(s) / 2, BrandPrimary);
  const int icon = ctx.Dp(16);
  // Centres the icon: at density 1 the offset is (24 - 16) / 2 = 4 on both axes. The exact
  // constraints hold the icon to that square.
  toolkit::Place(ctx, toolkit::Constraints::Exact({icon, icon}), {(s - icon) / 2, (s - icon) / 2},
                 [&](Context& c) { return LayoutIcon(c, Icons().check, 16, OnAccent); });
  return {{s, s}};
}

}  // namespace qb::components
