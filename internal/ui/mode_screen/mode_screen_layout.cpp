// The mode screen's frame: the clicks of the last frame, then the card.
#include <algorithm>
#include <chrono>

#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/mode_screen/mode_card.h"
#include "internal/ui/mode_screen/mode_screen.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::mode_screen {

using components::P;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Rect;
using toolkit::Rigid;
using toolkit::Weight;

namespace {

constexpr float kCardMaxDp = 620;
constexpr float kNarrowDp = 520;
constexpr auto kEntrance = std::chrono::milliseconds(220);

// `w` with `dp` of space below it.
template <typename W>
auto Below(float dp, W w) {
  // Captured by value, because the returned widget runs after this function's parameters are gone.
  return [dp, w](Context& c) { return toolkit::Inset{.bottom = dp}.Layout(c, w); };
}

// Raises the minimum width to the maximum so that there is room to centre in, and drops the
// minimum height so that the widget keeps its own.
Dimensions Centred(Context& ctx, toolkit::Widget w) {
  Context c = ctx;
  c.constraints.min.x = c.constraints.max.x;
  c.constraints.min.y = 0;
  return toolkit::Align(c, toolkit::Direction::kN, w);
}

}  // namespace

Dimensions ModeScreen::Layout(Context& ctx, const toolkit::Theme& theme) {
  // Clicks are taken before the card is laid out, so the card drawn in this same frame already
  // marks the mode just chosen.
  if (checkoutBtn_.Clicked(ctx)) choose(shell::kCheckoutMode);
  if (toolsBtn_.Clicked(ctx)) choose(shell::kToolsMode);

  const toolkit::Point window = ctx.constraints.max;
  // A window narrower than 620 dp gives the card its full width. The narrow layout goes by the
  // card's width and starts strictly below the limit: 519 dp stacks the mode cards, 520 dp sets
  // them side by side.
  const int cardW = std::min(ctx.Dp(kCardMaxDp), window.x);
  const bool narrow = cardW < ctx.Dp(kNarrowDp);
  const float v = entryFX_.Value(ctx, 1, kEntrance);
  // With v at 0 the card sits 10 dp below its place, at 0.5 it is 5 dp below, and at 1 it has
  // arrived.
  const int drop = static_cast<int>(static_cast<float>(ctx.Dp(10)) * (1 - v));

  Context c = ctx;
  // The width is exact while the height may run from 0 up to the window's, so the content decides
  // how high the card gets.
  c.constraints = {{cardW, 0}, {cardW, window.y}};
  // The card is recorded first and drawn later, because centring it needs a height that is known
  // only once its content is laid out.
  const toolkit::Measured card = toolkit::Measure(c, c.constraints, [&](Context& cc) {
    return layoutCard(cc, theme, narrow);
  });
  // A card 500 high in a window of 700 goes to y 100. Should it come out taller than the window,
  // the max keeps its top in view. The drop is added after that clamp, so the entrance moves the
  // card in either case.
  ctx.ops->SetOffset(card.slot, {(window.x - card.dims.size.x) / 2,
                                 std::max(0, (window.y - card.dims.size.y) / 2) + drop});
  ctx.ops->Call(card.recording);
  return {window};
}

// The card's three layers under its content column.
Dimensions ModeScreen::layoutCard(Context& ctx, const toolkit::Theme& theme, bool narrow) {
  // Painted back to front: the shadow 4 dp lower so that it shows under the card, then the border
  // shape, then the surface a pixel smaller on each side, which leaves the border as a ring.
  auto under = [&](Context& c, toolkit::Point size) {
    const float r = static_cast<float>(c.Dp(20));
    const Rect all = Rect::FromSize({}, size);
    toolkit::FillRounded(c, all.Offset({0, c.Dp(4)}), r, components::MulAlpha(P(theme).ShadowColor, 128));
    toolkit::FillRounded(c, all, r, P(theme).Border);
    toolkit::FillRounded(c, {1, 1, size.x - 1, size.y - 1}, std::max(r - 1, 0.0f), P(theme).Surface);
  };
  const float inset = narrow ? 24 : 36;
  const float cardH = narrow ? 156 : 164;
  auto modeCard = [&](toolkit::Clickable& click, components::InteractionMotion& fx, std::string_view mode,
                      ModeCardContent content) {
    // An empty lastMode_ matches neither mode, so on a first start no card is marked.
    content.lastUsed = lastMode_ == mode;
    // The click and motion state is captured by address, since it belongs to the screen and must
    // carry over to the next frame. The content is copied, because the parameter is gone when the
    // widget runs.
    return [&theme, click = &click, fx = &fx, content, cardH](Context& c) {
      return LayoutModeCard(c, theme, *click, *fx, content, cardH);
    };
  };
  auto checkout = modeCard(checkoutBtn_, checkoutFX_, shell::kCheckoutMode,
                           {"Checkout", "Till & point of sale. Staff sign in to ring up orders.", "C"});
  auto tools = modeCard(toolsBtn_, toolsFX_, shell::kToolsMode,
                        {"Tools", "Back office: label printing, stock & admin. No sign-in.", "T"});
  auto cards = [&](Context& c) {
    if (narrow) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          c, {Rigid(Below(12, checkout)), Rigid(tools)});
    }
    // Each half gives up 6 dp on its inner side. That makes the same 12 dp gap as in the stacked
    // layout and leaves both cards equally wide; an inset on one card alone would make it the
    // narrower one.
    return toolkit::Flex{}.Layout(c, {toolkit::Flexed(1, [&](Context& h) { return toolkit::Inset{.right = 6}.Layout(h, checkout); }),
                                      toolkit::Flexed(1, [&](Context& h) { return toolkit::Inset{.left = 6}.Layout(h, tools); })});
  };
  return components::LayoutOver(ctx, under, [&](Context& oc) {
    return toolkit::Inset::Uniform(inset).Layout(oc, [&](Context& ic) {
      auto label = [&](std::string_view text, toolkit::LabelStyle style) {
        // Text and style are copied because the widget runs after label has returned; the theme it
        // takes by reference lives until the whole layout is done.
        return [&, text, style](Context& c) {
          return Centred(c, [&](Context& lc) { return toolkit::LayoutLabel(lc, theme, style, text); });
        };
      };
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          ic, {Rigid([&](Context& c) {
                 return Centred(c, [&](Context& lc) {
                   const Dimensions d = logo_.Layout(lc, 136);
                   // The 20 dp below the logo are part of the logo's reported height, so a logo
                   // that takes no height leaves no empty band above the heading.
                   if (d.size.y == 0) return d;
                   return Dimensions{{d.size.x, d.size.y + lc.Dp(20)}};
                 });
               }),
               Rigid(Below(8, label("Select mode", {.stack = toolkit::FontStack::kHeading,
                                                     .weight = Weight::kBold,
                                                     .sizeSp = theme.textSize * 25 / 16,
                                                     .color = P(theme).TextPrimary,
                                                     .align = toolkit::TextAlign::kMiddle}))),
               Rigid(Below(24, label("Choose how you want to use this terminal",
                                     {.sizeSp = theme.textSize * 14 / 16,
                                      .color = P(theme).TextSecondary,
                                      .align = toolkit::TextAlign::kMiddle}))),
               Rigid(cards),
               Rigid([&](Context& c) { return layoutFooter(c, theme, narrow); })});
    });
  });
}

// The rule, then the caption with the check box beside it, or under it when
// narrow.
Dimensions ModeScreen::layoutFooter(Context& ctx, const toolkit::Theme& theme, bool narrow) {
  auto caption = [&](Context& c) {
    return toolkit::LayoutLabel(c, theme, {.sizeSp = theme.textSize * 12 / 16, .color = P(theme).TextSecondary},
                                "Both modes use this device's store connection.");
  };
  auto check = [&](Context& c) { return rememberCheck_.Layout(c, theme); };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](Context& c) {
              return toolkit::Inset{.top = 24, .bottom = 12}.Layout(c, [&](Context& d) {
                return components::Divider(d, theme);
              });
            }),
            Rigid([&](Context& c) {
              if (narrow) {
                return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(c, {Rigid(Below(8, caption)), Rigid(check)});
              }
              // The check box is rigid and keeps its natural width at the right edge, while the
              // caption gets what is left of the row.
              return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
                  c, {toolkit::Flexed(1, caption),
                      Rigid([&](Context& r) { return toolkit::Inset{.left = 20}.Layout(r, check); })});
            })});
}

}  // namespace qb::mode_screen
