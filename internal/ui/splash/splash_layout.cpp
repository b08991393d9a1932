// The pairing screen's frame: the clicks of the last frame, then the card.
#include <algorithm>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/buttons/links.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/splash/splash_screen.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::splash {

using components::P;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Rect;
using toolkit::Rigid;
using toolkit::Weight;

namespace {

constexpr float kCardMaxDp = 500;

// Wraps `w` with `dp` of space under it. The widget is captured by value, so the result can be
// handed on as a flex child.
template <typename W>
auto Below(float dp, W w) {
  return [dp, w](Context& c) { return toolkit::Inset{.bottom = dp}.Layout(c, w); };
}

// `w` across the whole offered width.
template <typename W>
auto Full(W w) {
  // Raising the minimum width to the maximum makes the child fill the row, which is what lets
  // middle-aligned text centre on the card and not on its own width.
  return [w](Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    return w(c);
  };
}

// Places `w` in the middle of the offered width at its natural height. It works on a copy of the
// context, so the caller's constraints stay as they were.
Dimensions Centred(Context& ctx, toolkit::Widget w) {
  Context c = ctx;
  c.constraints.min = {c.constraints.max.x, 0};
  return toolkit::Align(c, toolkit::Direction::kN, w);
}

// The theme is held by reference and the text as a view, so both must outlive the returned widget.
// Here they do, since the widgets are laid out within the same frame.
auto Text(const toolkit::Theme& theme, std::string_view text, toolkit::LabelStyle style) {
  return [&theme, text, style](Context& c) { return toolkit::LayoutLabel(c, theme, style, text); };
}

}  // namespace

// Handles clicks first, then lays the card out at a fixed width and centres it in the window. The
// reported size is the whole window, whatever the card needs.
Dimensions SplashScreen::Layout(Context& ctx, const toolkit::Theme& theme) {
  // Handled before drawing, so an attempt started here already shows "Pairing..." in this frame.
  if (pairBtn_.Clicked(ctx)) startAttempt();
  if (signUpLink_.Clicked(ctx)) openLink(options_.links.signUp);
  if (docsLink_.Clicked(ctx)) openLink(options_.links.setupGuide);

  const toolkit::Point window = ctx.constraints.max;
  // A window narrower than 500 dp gives the card its full width.
  const int cardW = std::min(ctx.Dp(kCardMaxDp), window.x);
  Context c = ctx;
  // The width is fixed and the height free up to the window's, so the card is as tall as its
  // content.
  c.constraints = {{cardW, 0}, {cardW, window.y}};
  // The card is recorded before it is placed because its offset depends on a height known only
  // after layout.
  const toolkit::Measured card = toolkit::Measure(c, c.constraints, [&](Context& cc) {
    // Spaced to fit, with a margin, the 768 dp height of a till's window.
    return components::Card(cc, theme, [&](Context& in) {
      return toolkit::Inset{.right = 8, .left = 8}.Layout(in, [&](Context& col) {
        // Font sizes below are written for a theme text size of 16 and scale with it: at 20 the
        // factor is 1.25, and the 24 sp heading becomes 30 sp.
        const float sub = theme.textSize / 16;
        return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
            col,
            {Rigid([&](Context& l) {
               return Centred(l, [&](Context& lc) {
                 const Dimensions d = logo_.Layout(lc, 200);
                 // The gap under the logo is added only when the logo has a height, so no empty
                 // band is left without one.
                 return d.size.y == 0 ? d : Dimensions{{d.size.x, d.size.y + lc.Dp(20)}};
               });
             }),
             Rigid(Below(8, Full(Text(theme, "Welcome to Quarn Brenk",
                                      {.stack = toolkit::FontStack::kHeading,
                                       .sizeSp = 24 * sub,
                                       .color = P(theme).TextPrimary,
                                       .align = toolkit::TextAlign::kMiddle})))),
             Rigid(Below(20, Full(Text(
                                 theme, "Connect this device to your store so it can sync your catalog, print, and take orders.",
                                 {.sizeSp = 14 * sub, .color = P(theme).TextSecondary, .align = toolkit::TextAlign::kMiddle})))),
             Rigid(Below(16, [&](Context& h) { return layoutHelp(h, theme); })),
             Rigid([&](Context& f) { return layoutForm(f, theme); }),
             Rigid([&](Context& d) {
               return toolkit::Inset{.top = 16, .bottom = 16}.Layout(d, [&](Context& dc) {
                 return components::Divider(dc, theme);
               });
             }),
             Rigid([&](Context& l) { return layoutLinks(l, theme); })});
      });
    });
  });
  // In a 1000 x 768 window at one pixel per dp, a 500 x 600 card lands at (250, 84). A card taller
  // than the window would get a negative offset; the clamp keeps its top visible.
  ctx.ops->SetOffset(card.slot, {(window.x - card.dims.size.x) / 2, std::max(0, (window.y - card.dims.size.y) / 2)});
  ctx.ops->Call(card.recording);
  return {window};
}

// Draws the three steps for getting a code on a tinted, rounded panel across the full width. The
// text is inset by 14 dp so that it clears the panel's edges.
Dimensions SplashScreen::layoutHelp(Context& ctx, const toolkit::Theme& theme) {
  auto under = [&](Context& c, toolkit::Point size) {
    toolkit::FillRounded(c, Rect::FromSize({}, size), static_cast<float>(c.Dp(10)),
                         components::MulAlpha(components::BrandPrimary, 18));
  };
  const float sub = theme.textSize / 16;
  const toolkit::LabelStyle step{.sizeSp = 12 * sub, .color = P(theme).TextSecondary};
  Context c = ctx;
  c.constraints.min.x = c.constraints.max.x;
  return components::LayoutOver(c, under, [&](Context& oc) {
    return toolkit::Inset::Uniform(14).Layout(oc, [&](Context& ic) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          ic, {Rigid(Below(8, Text(theme, "Need a code?",
                                   {.weight = Weight::kSemiBold, .sizeSp = 14 * sub, .color = P(theme).TextPrimary}))),
               Rigid(Below(4, Text(theme, "1.  In Quarn Ostrel, open Devices → Brenk Devices.", step))),
               Rigid(Below(4, Text(theme, "2.  Click “Pair New Device” (Manager or Admin).", step))),
               Rigid(Text(theme, "3.  Enter the 6-character code below within 10 minutes. Each code works once.", step))});
    });
  });
}

// Stacks the code field, the name field, the button and the status line. It only draws: the
// attempt starts from Layout's click check or from a field's submit.
Dimensions SplashScreen::layoutForm(Context& ctx, const toolkit::Theme& theme) {
  auto status = [&](Context& c) {
    // Returning before the inset means an empty status takes no room, not even its 12 dp gap.
    if (statusMsg_.empty()) return Dimensions{};
    const toolkit::Color colour =
        statusErr_ ? components::DangerColors(theme).Foreground : components::SuccessColors(theme).Foreground;
    return toolkit::Inset{.top = 12}.Layout(c, Text(theme, statusMsg_, {.sizeSp = 14 * theme.textSize / 16, .color = colour}));
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid(Below(20, Full([&](Context& c) { return codeField_.Layout(c, theme); }))),
            Rigid(Below(32, Full([&](Context& c) { return nameField_.Layout(c, theme); }))),
            Rigid(Full([&](Context& c) {
              // The button keeps its place while an attempt runs and changes only its label;
              // startAttempt ignores further clicks.
              return components::PrimaryButton(c, theme, pairBtn_, isPairing_ ? "Pairing..." : "Pair Device");
            })),
            Rigid(status)});
}

// Draws the two links; Layout reads their clicks at the start of the next frame.
Dimensions SplashScreen::layoutLinks(Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid(Below(12, [&](Context& c) {
              return Centred(c, [&](Context& lc) {
                return components::LinkButtonDual(lc, theme, signUpLink_, "Don't have an account?", "Sign up");
              });
            })),
            Rigid([&](Context& c) {
              return Centred(c, [&](Context& lc) { return components::LinkButton(lc, theme, docsLink_, "Setup guide →"); });
            })});
}

}  // namespace qb::splash
