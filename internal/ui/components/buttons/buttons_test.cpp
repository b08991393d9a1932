/*
 * Checks the kit's buttons and links by drawing them into a KitFrame and comparing the recorded
 * items, areas and redraw requests. Usually a lambda lays out the component, Frame runs it, and Of
 * picks the recorded items of one kind; ButtonFill is tested directly. Input sent through the
 * Driver shows in the frame drawn after it, so the interaction tests draw once to place the
 * button, send a key, tap or hover, and draw again before they look.
 */
#include "internal/ui/components/buttons/buttons.h"

#include <gtest/gtest.h>


#include "internal/ui/components/color.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/ink.h"
#include "internal/ui/components/buttons/links.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Constraints;
using toolkit::DrawnItem;
using toolkit::Rect;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

// At 1.5 a 44 dp target is 66 px and a 6 dp radius 9 px, so a size left unscaled fails there even
// when it passes at 1.
constexpr float kDensities[] = {1, 1.5f, 2};

TEST(ButtonGeometryTest, SizesInsetsAndTheMinimumTargetAtEachDensity) {
  for (float density : kDensities) {
    SCOPED_TRACE(density);
    KitFrame f(density);
    Clickable click;
    const int target = f.Dp(44);

    // A small label is raised to 44 dp; the width follows label and inset.
    Dimensions small = f.Frame([&](Context& c) { return SmallButton(c, f.theme(), click, "Save"); });
    const DrawnItem text = f.Of(Kind::kText).at(0);
    EXPECT_EQ(small.size.y, target);
    EXPECT_EQ(small.size.x, text.rect.Width() + 2 * f.Dp(14));
    EXPECT_EQ(text.font.px, f.Dp(12));
    EXPECT_EQ(text.font.weight, toolkit::Weight::kMedium);
    const DrawnItem fill = f.Of(Kind::kRoundedFill).at(0);
    EXPECT_EQ(fill.rect, Rect::FromSize(KitFrame::kAt, small.size));
    EXPECT_EQ(fill.radius, static_cast<float>(f.Dp(6)));
    EXPECT_EQ(fill.color, BrandPrimary);

    Dimensions primary = f.Frame([&](Context& c) { return PrimaryButton(c, f.theme(), click, "Pay"); });
    // The larger of the target and the label height plus 28 dp wins: at density 1 an 18 px label
    // gives 46, a 14 px one is raised to 44.
    EXPECT_EQ(primary.size.y, std::max(target, f.Of(Kind::kText).at(0).rect.Height() + 2 * f.Dp(14)));
    EXPECT_EQ(f.Of(Kind::kText).at(0).font.px, f.Dp(15));

    // A 20 dp icon becomes a 44 x 44 dp target, even in a smaller offer.
    auto icon = [&](Context& c) { return LayoutIcon(c, Icons().check, 20, BrandPrimary); };
    // The second offer of 30 dp is below the minimum. WithMinTarget raises the maximum along with
    // the minimum, so both offers give the same 44 dp area.
    for (Point max : {Point{f.Dp(400), f.Dp(300)}, Point{f.Dp(30), f.Dp(30)}}) {
      Dimensions d = f.Frame(
          [&](Context& c) { return PointerClickable(c, click, [&](Context& ic) { return toolkit::Center(ic, icon); }); },
          max);
      EXPECT_EQ(d.size, (Point{target, target}));
      // The tap and cursor areas cover the whole target, not just the 20 dp icon in its centre.
      EXPECT_EQ(f.Driver().Record().areas.at(0).rect, Rect::FromSize(KitFrame::kAt, d.size));
      EXPECT_EQ(f.Driver().Record().cursorAreas.at(0), Rect::FromSize(KitFrame::kAt, d.size));
      EXPECT_EQ(f.Of(Kind::kIcon).at(0).rect.Size(), (Point{f.Dp(20), f.Dp(20)}));
    }
    EXPECT_EQ(f.Frame([&](Context& c) { return LayoutIcon(c, nullptr, 20, BrandPrimary); }).size, (Point{}));
    EXPECT_TRUE(f.Items().empty());

    // compactActionLabel takes the whole height when less than 44 dp is offered.
    auto box = [](Context&) { return Dimensions{{10, 10}}; };
    // The height is the smaller of 44 and 30 dp, and the width is the box's 10 px plus 14 dp on
    // both sides.
    EXPECT_EQ(f.Frame([&](Context& c) { return compactActionLabel(c, box); }, Point{f.Dp(300), f.Dp(30)}).size,
              (Point{10 + 2 * f.Dp(14), f.Dp(30)}));

    Dimensions dismiss = f.Frame([&](Context& c) { return DismissButton(c, f.theme(), click, "Remove item", false); });
    EXPECT_EQ(dismiss.size, (Point{target, target}));
    EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).rect.Width(), f.Dp(36));
    EXPECT_EQ(f.Driver().Record().areas.at(0).description, "Remove item");
    EXPECT_EQ(click.Description(), "Remove item");
    EXPECT_EQ(f.Driver().Record().areas.at(0).role, toolkit::Role::kButton);

    // The link's underline runs along the bottom of the text, the text at the top.
    Dimensions link = f.Frame([&](Context& c) { return LinkButtonWithArrow(c, f.theme(), click, "Setup guide"); });
    const DrawnItem linkText = f.Of(Kind::kText).at(0);
    EXPECT_EQ(linkText.text, "Setup guide \u2192");
    EXPECT_EQ(linkText.rect.y0 - KitFrame::kAt.y, 0);
    // With no hover or focus there is no veil, so the first plain fill is the underline.
    const DrawnItem underline = f.Of(Kind::kFill).at(0);
    EXPECT_EQ(underline.rect.Height(), f.Dp(1));
    EXPECT_EQ(underline.color, MulAlpha(BrandPrimary, 102));
    EXPECT_GE(link.size.y, target);
  }
}

TEST(ButtonColourTest, HoverAndDisabledForms) {
  // Worked values: the second case moves red from 139 to 139 + 116 * 0.125 = 153.5, stored as 153;
  // the third moves 240 to 210; the last moves red from 255 towards 54 by 0.6875, giving 116. A
  // transparent fill has no colour of its own to mix, so kVeil is expected.
  struct Case {
    Color fill;
    bool disabled, highlighted;
    Color want;
  } cases[] = {
      {BrandPrimary, false, false, BrandPrimary},
      // Luminance of #8B5CF6 is about 113: towards white by 32/256.
      {BrandPrimary, false, true, MixColor(BrandPrimary, {255, 255, 255, 255}, 0.125f)},
      {Rgb(0xF0F0F0), false, true, MixColor(Rgb(0xF0F0F0), {0, 0, 0, 255}, 0.125f)},
      {{}, false, true, kVeil},
      {Rgb(0xFF0000), true, false, MulAlpha(MixColor(Rgb(0xFF0000), Rgba(0x363636, 255), 176.0f / 256), 160)},
  };
  for (const Case& c : cases) EXPECT_EQ(ButtonFill(c.fill, c.disabled, c.highlighted), c.want);
}

TEST(ButtonColourTest, FocusFrameIsSquareInsideTheBoundsOverTheHoverFill) {
  for (float density : kDensities) {
    SCOPED_TRACE(density);
    KitFrame f(density);
    Clickable click;
    auto draw = [&] { return f.Frame([&](Context& c) { return PrimaryButton(c, f.theme(), click, "Pay"); }); };
    // The first frame places the button so that Tab can reach it; the second shows the focus.
    draw();
    f.Driver().Key(toolkit::Key::kTab);
    Dimensions d = draw();
    ASSERT_TRUE(click.Focused());
    const Rect b = Rect::FromSize(KitFrame::kAt, d.size);
    const int w = f.Dp(2);
    std::vector<Rect> bars;
    for (const DrawnItem& i : f.Of(Kind::kFill)) {
      EXPECT_EQ(i.color, BrandPrimary);
      bars.push_back(i.rect);
    }
    // The exact list in paintFocusOutline's order: top, bottom, left, right. At density 1.5 the
    // bars are 3 px thick. A further plain fill, such as a veil, would fail the comparison.
    EXPECT_EQ(bars, (std::vector<Rect>{{b.x0, b.y0, b.x1, b.y0 + w},
                                       {b.x0, b.y1 - w, b.x1, b.y1},
                                       {b.x0, b.y0, b.x0 + w, b.y1},
                                       {b.x1 - w, b.y0, b.x1, b.y1}}));
    EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).color, ButtonFill(BrandPrimary, false, true));
  }
  KitFrame f(1);
  // One zero side is enough for the early return, so not even empty bars are recorded.
  for (Point empty : {Point{0, 10}, Point{10, 0}}) {
    f.Frame([&](Context& c) {
      paintFocusOutline(c, empty);
      return Dimensions{};
    });
    EXPECT_TRUE(f.Items().empty());
  }
}

TEST(ButtonColourTest, RingStylesAreTrueRingsAndTheOutlineLightsOnHover) {
  KitFrame f(1.5f);
  Clickable click;
  const Color given = StatusSuccess;
  auto outline = [&] { return f.Frame([&](Context& c) { return SmallOutlineButton(c, f.theme(), click, "Edit", given); }); };
  Dimensions d = outline();
  ASSERT_EQ(f.Of(Kind::kRing).size(), 1u);
  DrawnItem ring = f.Of(Kind::kRing)[0];
  EXPECT_EQ(ring.rect, Rect::FromSize(KitFrame::kAt, d.size));
  // The ring stays 1 px wide at density 1.5, while its 6 dp radius grows to 9 px.
  EXPECT_EQ(ring.width, 1);
  EXPECT_EQ(ring.radius, static_cast<float>(f.Dp(6)));
  EXPECT_EQ(ring.color, Rgba(0x22C58B, 153));
  EXPECT_TRUE(f.Of(Kind::kRoundedFill).empty()) << "the background shows inside";
  EXPECT_EQ(d.size.y, f.Dp(44));

  f.HoverAt(d.size);
  d = outline();
  EXPECT_EQ(f.Of(Kind::kRing).at(0).color, given);
  const DrawnItem tint = f.Of(Kind::kRoundedFill).at(0);
  EXPECT_EQ(tint.color, MulAlpha(given, 13));
  // The tint is pulled in by the ring's 1 px on each side, so the two do not overlap.
  EXPECT_EQ(tint.rect, (Rect{KitFrame::kAt.x + 1, KitFrame::kAt.y + 1, KitFrame::kAt.x + d.size.x - 1,
                             KitFrame::kAt.y + d.size.y - 1}));
  EXPECT_EQ(f.Of(Kind::kText).at(0).color, given);
  EXPECT_EQ(f.Of(Kind::kFill).at(0).color, kVeil) << "the clickable's veil";

  d = f.Frame([&](Context& c) { return SecondaryButton(c, f.theme(), click, "Back"); }, {}, true);
  EXPECT_EQ(f.Of(Kind::kRing).at(0).color, Rgba(0x8B5CF6, 77)) << "drawn unchanged when disabled";
  EXPECT_GE(d.size.x, f.Dp(44));
}

TEST(ButtonInteractionTest, DismissTurnsRedOnlyWhenAsked) {
  for (bool danger : {false, true}) {
    KitFrame f(1);
    Clickable click;
    auto draw = [&] { return f.Frame([&](Context& c) { return DismissButton(c, f.theme(), click, "Close tab", danger); }); };
    Dimensions d = draw();
    EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).color, MulAlpha(kLightPalette.TextSecondary, 12));
    f.HoverAt(d.size);
    draw();
    const Color c = danger ? StatusDanger : kLightPalette.TextSecondary;
    EXPECT_EQ(f.Of(Kind::kIcon).at(0).color, c);
    // The fill follows the icon's colour: its alpha goes from 12 at rest to 28 on hover, in
    // StatusDanger only when asked.
    EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).color, MulAlpha(c, 28));
  }
}

TEST(ButtonInteractionTest, ADisabledContextDrawsButTakesNoInput) {
  KitFrame f(1);
  Clickable click;
  int clicks = 0;
  auto draw = [&](bool disabled) {
    return f.Frame(
        [&](Context& c) {
          clicks += click.Clicks(c);
          return PrimaryButton(c, f.theme(), click, "Pay");
        },
        {}, disabled);
  };
  Dimensions d = draw(true);
  EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).color, ButtonFill(BrandPrimary, true, false));
  EXPECT_EQ(f.Of(Kind::kText).size(), 1u);
  // This tap is read by a disabled frame and must be dropped, not kept for later.
  f.Driver().Click({KitFrame::kAt.x + 5, KitFrame::kAt.y + 5});
  draw(true);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(click.Pressed());
  // This tap also arrives after a disabled frame, but an enabled frame reads it. A total of 1, not
  // 2, shows that the earlier tap was not stored.
  f.Driver().Click({KitFrame::kAt.x + 5, KitFrame::kAt.y + 5});
  draw(false);
  EXPECT_EQ(clicks, 1);
  (void)d;
}

TEST(ButtonInteractionTest, APressDropsTheContentAndItsRippleFadesThenStopsAsking) {
  KitFrame f(1);
  Clickable click;
  auto content = [](Context& c) {
    toolkit::Fill(c, {0, 0, 50, 50}, OnAccent);
    return Dimensions{{50, 50}};
  };
  auto draw = [&] { return f.Frame([&](Context& c) { return PointerClickable(c, click, content); }); };
  draw();
  f.Driver().Press({KitFrame::kAt.x + 5, KitFrame::kAt.y + 5});
  draw();
  ASSERT_TRUE(click.Pressed());
  auto fills = f.Of(Kind::kFill);
  // The last fill is the content, because a veil would be recorded before it. The frame sits at
  // 10, 10, so a top of 11 is the pressed drop.
  EXPECT_EQ(fills.back().rect, (Rect{10, 11, 60, 61})) << "the content one pixel lower";
  const DrawnItem ripple = f.Of(Kind::kRoundedFill).at(0);
  // The clip keeps the undropped area, as ripples are painted outside the offset that moves the
  // content.
  EXPECT_EQ(ripple.clip, (Rect{10, 10, 60, 60}));
  EXPECT_EQ(f.Driver().Record().redraws.size(), 1u);
  f.Driver().Steady().Advance(std::chrono::milliseconds(200));
  draw();
  const DrawnItem later = f.Of(Kind::kRoundedFill).at(0);
  EXPECT_GT(later.rect.Width(), ripple.rect.Width());
  EXPECT_LT(later.color.a, ripple.color.a);
  // At 400 ms in total the ripple is over and must stop asking for frames, or an idle button would
  // keep redrawing.
  f.Driver().Steady().Advance(std::chrono::milliseconds(200));
  draw();
  EXPECT_TRUE(f.Of(Kind::kRoundedFill).empty());
  EXPECT_TRUE(f.Driver().Record().redraws.empty());
}

}  // namespace
}  // namespace qb::components
