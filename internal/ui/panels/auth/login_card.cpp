// The sign-in screen's frame: the picker's closing input, last frame's
// clicks, then the card and, over it, the country picker.
#include <algorithm>
#include <chrono>

#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/auth/login_layout.h"
#include "internal/ui/panels/auth/login_screen.h"

namespace qb::login {

using components::P;
using toolkit::Dimensions;
using toolkit::Rigid;

namespace {

constexpr float kCardWidthDp = 420;
constexpr auto kCardEntrance = std::chrono::milliseconds(220);
constexpr auto kStepSlide = std::chrono::milliseconds(160);

}  // namespace

// Handles input ahead of drawing, so a click that changes the step or closes the picker already
// shows in this frame. The card is recorded first and positioned afterwards, because centring
// needs its size.
Dimensions LoginScreen::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Outcomes and a reset were applied by the frame queue before this frame.
  // The picker closes before it is drawn, so no frame shows it closing.
  if (countryDialogOpen_) {
    // The tag is the address of countryBackdrop_, the same one layoutCountryDialog registers its
    // window-wide area under. Changing it in one place alone would stop outside releases from
    // closing the picker.
    for (const toolkit::InputEvent& e : ctx.source.Events(&countryBackdrop_)) {
      if (e.kind == toolkit::InputEvent::Kind::kRelease) closeCountryDialog();
    }
    for (const toolkit::KeyEvent& key : ctx.source.Keys()) {
      if (key.pressed && key.key == toolkit::Key::kEscape) closeCountryDialog();
    }
  }
  // Taken ahead of pollClicks, so a picker opened during that call gets its focus in the next
  // frame, which openCountryDialog asks for with a redraw. Clearing the flag makes this a single
  // request; otherwise the search field would seize the focus again in each frame.
  if (focusCountrySearch_) {
    focusCountrySearch_ = false;
    countrySearch_.Editor.Focus(ctx);
  }
  pollClicks(ctx);

  const toolkit::Point area = ctx.constraints.max;
  const int cardW = std::min(ctx.Dp(kCardWidthDp), area.x);
  const float v = entryFX_.Value(ctx, 1, kCardEntrance);
  // Moves the card from 10 dp below its resting place up to it as v goes from 0 to 1; at v = 0.5
  // it is still 5 dp low.
  const int rise = static_cast<int>(static_cast<float>(ctx.Dp(10)) * (1 - v));
  toolkit::Context c = ctx;
  // Width is fixed by equal minimum and maximum, while height stays free from zero up to the
  // window's.
  c.constraints = {{cardW, 0}, {cardW, area.y}};
  // The store list takes what the rest of the card leaves of the card's own
  // height: its stores' when they fit, else the window's.
  if (step_ == LoginStep::kStoreSelect) {
    // A trial layout used for its height alone; its recording is not drawn. With the minimum
    // height still zero, layoutCard leaves the step's body rigid, so the result is the card's
    // natural height. The card is therefore laid out twice per frame in this step, and layout code
    // beneath it must give the same result both times.
    const int natural =
        toolkit::Measure(c, c.constraints, [&](toolkit::Context& cc) { return layoutCard(cc, theme); }).dims.size.y;
    // Equal, positive limits tell layoutCard to flex the body. A natural height of 500 in a window
    // 700 high stays 500; one of 900 becomes 700 and the body gives up the difference.
    c.constraints.min.y = c.constraints.max.y = std::min(natural, area.y);
  }
  const toolkit::Measured card =
      toolkit::Measure(c, c.constraints, [&](toolkit::Context& cc) { return layoutCard(cc, theme); });
  // Centres the card, but never starts it above the top edge: a card 800 high in an area of 700
  // would give -50, which becomes 0. The entrance offset is added after that clamp, so it shifts
  // such a card too.
  ctx.ops->SetOffset(card.slot, {(area.x - card.dims.size.x) / 2, std::max(0, (area.y - card.dims.size.y) / 2) + rise});
  ctx.ops->Call(card.recording);
  // Comes after the card so that it lies on top, and gets the whole area rather than the card's
  // narrower constraints.
  if (countryDialogOpen_) {
    toolkit::Context dc = ctx;
    dc.constraints = toolkit::Constraints::Exact(area);
    layoutCountryDialog(dc, theme);
  }
  // Claims the whole offered area, not just the card's part of it.
  return {area};
}

// Builds the column of logo, title, subtitle, step dots, step content and status. A minimum height
// above zero is the caller's sign that the height is settled; Layout passes one for the store
// step's final pass.
Dimensions LoginScreen::layoutCard(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return components::Card(ctx, theme, [&](toolkit::Context& in) {
    return toolkit::Inset::Uniform(8).Layout(in, [&](toolkit::Context& col) {
      auto content = [&](toolkit::Context& sc) {
        const float v = stepFX_.Value(sc, 1, kStepSlide);
        // Slides the step's content alone, from 6 dp to the right back to zero; the title, dots
        // and status stay still.
        const int slide = static_cast<int>(static_cast<float>(sc.Dp(6)) * (1 - v));
        // The offset has to be popped before returning, or whatever is drawn next would be shifted
        // as well. That is why the dimensions are held in a variable.
        sc.ops->PushOffset({slide, 0});
        toolkit::Context fc = sc;
        fc.constraints.min.x = fc.constraints.max.x;
        const Dimensions d = layoutStepContent(fc, theme);
        sc.ops->PopOffset();
        return d;
      };
      auto status = [&](toolkit::Context& sc) {
        // Returning before the inset means that no message also leaves no 16 dp gap.
        if (statusMsg_.empty()) return Dimensions{};
        return toolkit::Inset{.top = 16}.Layout(sc, [&](toolkit::Context& bc) {
          return components::StatusBanner(bc, theme, statusErr_ ? components::ToneDanger : components::ToneSuccess,
                                          {.Title = statusMsg_, .Message = {}, .Trailing = std::nullopt});
        });
      };
      auto logo = [&](toolkit::Context& lc) {
        return CentredAcross(lc, [&](toolkit::Context& ic) {
          const Dimensions d = logo_.Layout(ic, 136);
          // The 20 dp below the logo belong to the logo: one that takes up no height brings no gap
          // with it, and the title moves to the top.
          return d.size.y == 0 ? d : Dimensions{{d.size.x, d.size.y + ic.Dp(20)}};
        });
      };
      const toolkit::LabelStyle title{.stack = toolkit::FontStack::kHeading,
                                      .weight = toolkit::Weight::kSemiBold,
                                      .sizeSp = ScaledSp(theme, 24),
                                      .color = P(theme).TextPrimary,
                                      .align = toolkit::TextAlign::kMiddle};
      // Flexed only in a card given its height.
      const toolkit::FlexChild body = step_ == LoginStep::kStoreSelect && col.constraints.min.y > 0
                                          ? toolkit::Flexed(1, content)
                                          : Rigid(content);
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          col, {Rigid(logo), Rigid(SpaceBelow(6, FullWidth(TextLine(theme, stepTitle(), title)))),
                Rigid(SpaceBelow(20, [&](toolkit::Context& sc) { return layoutStepSubtitle(sc, theme); })),
                Rigid(SpaceBelow(20, [&](toolkit::Context& dc) { return layoutStepDots(dc, theme); })), body, Rigid(status)});
    });
  });
}

// One centred sentence for most steps. The code step needs two runs of text instead, so that the
// identifier the code went to can stand out in weight and colour.
Dimensions LoginScreen::layoutStepSubtitle(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const toolkit::LabelStyle secondary{.sizeSp = ScaledSp(theme, 14), .color = P(theme).TextSecondary,
                                      .align = toolkit::TextAlign::kMiddle};
  if (step_ != LoginStep::kCode) return FullWidth(TextLine(theme, stepSubtitle(), secondary))(ctx);
  const toolkit::LabelStyle value{
      .weight = toolkit::Weight::kSemiBold, .sizeSp = ScaledSp(theme, 14), .color = P(theme).TextPrimary};
  return CentredAcross(ctx, [&](toolkit::Context& rc) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kBaseline}.Layout(
        rc, {Rigid(TextLine(theme, "We sent a code to", secondary)),
             Rigid([&](toolkit::Context& gc) { return toolkit::Inset{.left = 4}.Layout(gc, TextLine(theme, identifier_.Value, value)); })});
  });
}

Dimensions LoginScreen::layoutStepDots(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const toolkit::Color other = components::MulAlpha(P(theme).TextTertiary, 102);
  // The inner function captures by value because it outlives this call: a reference to the
  // parameter `of` would dangle by the time the row is laid out.
  auto dot = [this, other](LoginStep of) {
    return [this, of, other](toolkit::Context& c) {
      const toolkit::Color colour = of == step_ ? components::BrandPrimary : other;
      return components::StatusDot(c, 8, colour);
    };
  };
  auto gap = [](toolkit::Context& c) { return Dimensions{{c.Dp(8), 0}}; };
  return CentredAcross(ctx, [&](toolkit::Context& rc) {
    return toolkit::Flex{}.Layout(rc, {Rigid(dot(LoginStep::kIdentifier)), Rigid(gap), Rigid(dot(LoginStep::kCode)),
                                       Rigid(gap), Rigid(dot(LoginStep::kStoreSelect))});
  });
}

Dimensions LoginScreen::layoutStepContent(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // A step added to LoginStep needs a case here, and a dot in layoutStepDots; without the case it
  // falls through to empty content.
  switch (step_) {
    case LoginStep::kIdentifier: return layoutIdentifierStep(ctx, theme);
    case LoginStep::kCode: return layoutCodeStep(ctx, theme);
    case LoginStep::kStoreSelect: return layoutStoreSelectStep(ctx, theme);
  }
  return {};
}

}  // namespace qb::login
