/*
 * Draws one card as a clickable surface: the background, then a row with the letter tile and the
 * badge, then title and description below it. The size is fixed before anything is laid out, so
 * hover, press and the last-used mark change colours and offset but not the space the card takes.
 * The caller keeps the click and motion state between frames, while the content arrives with each
 * call.
 */
#include "internal/ui/mode_screen/mode_card.h"

#include <algorithm>
#include <cmath>

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::mode_screen {

using components::BrandPrimary;
using components::MixColor;
using components::MulAlpha;
using components::P;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Rect;
using toolkit::Rigid;
using toolkit::Weight;

namespace {

// Border and fill: tinted towards the brand when last used, then by hover.
void paintBackground(Context& ctx, const toolkit::Theme& theme, toolkit::Point size, bool lastUsed, float hover) {
  toolkit::Color border = P(theme).Border, fill = P(theme).Surface;
  if (lastUsed) {
    border = MixColor(border, BrandPrimary, 0.48f);
    fill = MixColor(fill, BrandPrimary, 0.075f);
  }
  // The amounts scale with hover, on top of the last-used tint: a half-done fade mixes in 0.175
  // for the border and 0.2 for the fill.
  border = MixColor(border, BrandPrimary, 0.35f * hover);
  fill = MixColor(fill, components::RowHoverBg(theme), 0.4f * hover);
  const float r = static_cast<float>(ctx.Dp(14));
  toolkit::FillRounded(ctx, Rect::FromSize({}, size), r, border);
  // The border is the larger shape showing around this one, which is a pixel smaller on each side.
  // The radius shrinks by one as well to keep the ring even around the corners, and the max stops
  // it from going negative.
  toolkit::FillRounded(ctx, {1, 1, size.x - 1, size.y - 1}, std::max(r - 1, 0.0f), fill);
  if (lastUsed) {
    const int h = ctx.Dp(3), inset = ctx.Dp(16);
    // The bar starts 16 dp in from each side, past the 14 dp corner radius, so it lies on the
    // straight part of the top edge. The halving is in integers: a 3 px bar gets a radius of 1.
    toolkit::FillRounded(ctx, {inset, 0, size.x - inset, h}, static_cast<float>(h / 2), BrandPrimary);
  }
}

Dimensions layoutTile(Context& ctx, const toolkit::Theme& theme, const ModeCardContent& card) {
  const int s = ctx.Dp(44);
  toolkit::FillRounded(ctx, Rect::FromSize({}, {s, s}), static_cast<float>(ctx.Dp(12)),
                       MulAlpha(BrandPrimary, card.lastUsed ? 46 : 26));
  Context c = ctx;
  c.constraints = toolkit::Constraints::Exact({s, s});
  toolkit::Center(c, [&](Context& lc) {
    // Text sizes here are sixteenths of the theme's text size: with 16 the letter gets 20, and a
    // larger theme text scales it along.
    return toolkit::LayoutLabel(lc, theme,
                                {.stack = toolkit::FontStack::kHeading,
                                 .weight = Weight::kBold,
                                 .sizeSp = theme.textSize * 20 / 16,
                                 .color = BrandPrimary},
                                card.letter);
  });
  return {{s, s}};
}

// The "Last used" pill, or the empty slot of the same least size.
Dimensions layoutBadge(Context& ctx, const toolkit::Theme& theme, bool lastUsed) {
  Context c = ctx;
  // Only the minimum is set, so a larger text size can still widen the pill.
  c.constraints.min = {ctx.Dp(68), ctx.Dp(24)};
  if (!lastUsed) return {c.constraints.min};
  auto under = [&](Context& uc, toolkit::Point size) {
    toolkit::FillRounded(uc, Rect::FromSize({}, size), static_cast<float>(uc.Dp(6)), MulAlpha(BrandPrimary, 20));
  };
  auto text = [&](Context& tc) {
    return toolkit::LayoutLabel(tc, theme,
                                {.stack = toolkit::FontStack::kMono,
                                 .weight = Weight::kSemiBold,
                                 .sizeSp = theme.textSize * 9 / 16,
                                 .color = BrandPrimary},
                                "Last used");
  };
  return components::LayoutOver(c, under, [&](Context& lc) { return toolkit::Center(lc, text); });
}

}  // namespace

Dimensions LayoutModeCard(Context& ctx, const toolkit::Theme& theme, toolkit::Clickable& click,
                          components::InteractionMotion& motion, const ModeCardContent& card, float heightDp) {
  // Takes the whole offered width, so the caller must bound it; the height comes from the argument
  // and not from the constraints.
  const toolkit::Point size{ctx.constraints.max.x, ctx.Dp(heightDp)};
  const auto fx = motion.Update(ctx, click.Hovered(), click.Pressed());
  // Hover raises the card and press brings it back: at one pixel per dp, full hover gives 2, a
  // half press on top of it 1, a full press 0. The cast drops fractions, so the card moves in
  // whole pixels.
  const int lift = static_cast<int>(static_cast<float>(ctx.Dp(2)) * fx.hover * (1 - fx.press));
  Context c = ctx;
  c.constraints = toolkit::Constraints::Exact(size);
  return components::SurfaceClickable(c, click, [&](Context& sc) {
    // Pushed inside the clickable, so only the drawing moves. The area that takes the pointer
    // stays put, and a pointer at the lower edge does not lose the card as it rises.
    sc.ops->PushOffset({0, -lift});
    paintBackground(sc, theme, size, card.lastUsed, fx.hover);
    Context inner = sc;
    inner.constraints = toolkit::Constraints::Loose(size);
    toolkit::Inset{.top = 16, .right = 18, .bottom = 16, .left = 18}.Layout(inner, [&](Context& ic) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          ic, {Rigid([&](Context& hc) {
                 // Stretching the row to the full width gives kBetween spare space to put between
                 // the two, which sends the tile to the left edge and the badge to the right.
                 hc.constraints.min.x = hc.constraints.max.x;
                 return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}
                     .Layout(hc, {Rigid([&](Context& tc) { return layoutTile(tc, theme, card); }),
                                  Rigid([&](Context& bc) { return layoutBadge(bc, theme, card.lastUsed); })});
               }),
               Rigid([&](Context& tc) {
                 return toolkit::Inset{.top = 14}.Layout(tc, [&](Context& lc) {
                   return toolkit::LayoutLabel(lc, theme,
                                               {.stack = toolkit::FontStack::kHeading,
                                                .weight = Weight::kBold,
                                                .sizeSp = theme.textSize * 16 / 16,
                                                .color = P(theme).TextPrimary},
                                               card.title);
                 });
               }),
               Rigid([&](Context& dc) {
                 return toolkit::Inset{.top = 4}.Layout(dc, [&](Context& lc) {
                   return toolkit::LayoutLabel(
                       lc, theme, {.sizeSp = theme.textSize * 12 / 16, .color = P(theme).TextSecondary},
                       card.description);
                 });
               })});
    });
    // Must match the push above, or whatever is drawn after the card would be shifted too.
    sc.ops->PopOffset();
    return Dimensions{size};
  }, card.title);
}

}  // namespace qb::mode_screen
