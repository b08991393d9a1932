/*
 * Checks the tone box, the status banner and the empty state through the items recorded for a
 * frame. Test widgets of a fixed pixel size stand in as content, trailer and action, so expected
 * sizes can be worked out by adding the padding. The banner and empty state tests first lay out a
 * title alone and use its height as the measure for the fuller layouts that follow.
 */
#include "internal/ui/components/feedback/notices.h"

#include <gtest/gtest.h>

#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using toolkit::Rect;
using Kind = toolkit::DrawnItem::Kind;
using testing::KitFrame;

TEST(ToneSurfaceTest, OnePixelOutlineAndToneColoursInBothThemes) {
  for (bool dark : {false, true}) {
    for (float density : {1.0f, 1.5f, 2.0f}) {
      SCOPED_TRACE(::testing::Message() << "dark " << dark << " density " << density);
      KitFrame f(density, dark);
      // 7 and -1 are expected to look like ToneInfo, just as 0 is, so an unknown tone value still
      // gets a full set of colours.
      struct Case {
        StatusTone tone, drawnAs;
      } cases[] = {{0, ToneInfo}, {7, ToneInfo}, {-1, ToneInfo}, {1, ToneSuccess}, {2, ToneWarning}, {3, ToneDanger}};
      for (const Case& c : cases) {
        Dimensions d = f.Frame([&](Context& ctx) {
          return ToneSurface(ctx, f.theme(), c.tone, [](Context&) { return Dimensions{{10, 10}}; });
        }, Point{f.Dp(300), f.Dp(200)});
        // The 10 px of content gain 12 dp above and below: 46 px at density 1.5. The width is the
        // whole offer, although the content is 10 px wide.
        EXPECT_EQ(d.size, (Point{f.Dp(300), 10 + f.Dp(24)}));
        const ToneColors want = semanticFor(f.theme(), c.drawnAs);
        const auto fills = f.Of(Kind::kRoundedFill);
        // The outline is a second fill under the surface, not a ring, hence two rounded fills.
        ASSERT_EQ(fills.size(), 2u);
        // The surface is laid over the border fill, so translucent tones mix.
        EXPECT_EQ(fills[0].color, want.Border) << c.tone;
        EXPECT_EQ(fills[0].radius, static_cast<float>(f.Dp(14)));
        EXPECT_EQ(fills[1].color, want.Surface);
        EXPECT_EQ(fills[1].radius, static_cast<float>(f.Dp(14) - 1));
        // The inset is one pixel at all three densities, not one dp.
        EXPECT_EQ(fills[1].rect, (Rect{fills[0].rect.x0 + 1, fills[0].rect.y0 + 1, fills[0].rect.x1 - 1, fills[0].rect.y1 - 1}));
      }
    }
  }
}

TEST(StatusBannerTest, AbsentPartsTakeNoSpaceAndATallTrailerSetsTheHeight) {
  KitFrame f(1.5f);
  Dimensions plain = f.Frame([&](Context& c) {
    return StatusBanner(c, f.theme(), ToneWarning, {.Title = "Printer offline"});
  }, Point{f.Dp(400), f.Dp(300)});
  auto texts = f.Of(Kind::kText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].color, ToneForeground(f.theme(), ToneWarning));
  EXPECT_EQ(texts[0].font.px, f.Dp(14));
  // Taking off the 12 dp of padding above and below leaves the title's line height, used in the
  // last check of this test.
  const int titleHeight = plain.size.y - f.Dp(24);
  EXPECT_EQ(plain.size.x, f.Dp(400));

  Dimensions full = f.Frame([&](Context& c) {
    auto trailing = [&](Context& tc) {
      // A plain fill tells the trailer apart from the box, whose own fills are rounded.
      toolkit::Fill(tc, {0, 0, 30, 120}, StatusDanger);
      return Dimensions{{30, 120}};
    };
    return StatusBanner(c, f.theme(), ToneWarning,
                        {.Title = "Printer offline", .Message = "Check the cable", .Trailing = trailing});
  }, Point{f.Dp(400), f.Dp(300)});
  texts = f.Of(Kind::kText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].font.px, f.Dp(12));
  // The 120 px trailer is taller than the two text lines, so it sets the height: 120 + 36 = 156 at
  // density 1.5.
  EXPECT_EQ(full.size.y, 120 + f.Dp(24));
  const Rect trailer = f.Of(Kind::kFill).at(0).rect;
  // The trailer ends 14 dp inside the box's right edge: 600 - 21 = 579 px from the frame's origin.
  EXPECT_EQ(trailer.x1, KitFrame::kAt.x + f.Dp(400) - f.Dp(14));
  EXPECT_LT(texts[0].rect.x1, trailer.x0 - f.Dp(12) + 1);
  // The text column is centred against the trailer.
  EXPECT_GT(texts[0].rect.y0 - KitFrame::kAt.y, f.Dp(12) + (120 - 2 * titleHeight) / 2 - 4);
}

TEST(EmptyStateTest, CentredInTheMinimumHeightWithoutGapsForAbsentParts) {
  KitFrame f(1);
  auto titleOnly = [&](Context& c) { return EmptyState(c, f.theme(), "No customers yet", "", std::nullopt); };
  Dimensions top = f.Frame(titleOnly, Point{300, 400});
  auto text = f.Of(Kind::kText).at(0);
  EXPECT_EQ(top.size.x, 300);
  // No minimum height is set here, so this is the height of the title alone, with no gaps.
  const int titleHeight = top.size.y;
  EXPECT_EQ(text.font.stack, toolkit::FontStack::kHeading);
  EXPECT_EQ(text.font.px, 20);
  EXPECT_EQ(f.Items().size(), 1u) << "no message, no action, no gaps";
  EXPECT_NEAR(titleHeight, text.rect.Height(), 2);

  Dimensions middle = f.Frame([&](Context& c) {
    // The minimum has to be set before EmptyState runs, as it is the space the content is centred
    // in.
    c.constraints.min.y = 400;
    return titleOnly(c);
  }, Point{300, 400});
  EXPECT_EQ(middle.size, (Point{300, 400}));
  // The space left over is split evenly above and below the title, give or take 2 px for rounding
  // and the glyph box.
  EXPECT_NEAR(f.Of(Kind::kText).at(0).rect.y0 - KitFrame::kAt.y, (400 - titleHeight) / 2, 2);

  Dimensions all = f.Frame([&](Context& c) {
    auto action = [](Context& ac) {
      toolkit::Fill(ac, {0, 0, 40, 20}, StatusSuccess);
      return Dimensions{{40, 20}};
    };
    return EmptyState(c, f.theme(), "No customers yet", "Add one with the button below", action);
  }, Point{300, 400});
  const auto texts = f.Of(Kind::kText);
  const Rect button = f.Of(Kind::kFill).at(0).rect;
  // The action is the last part and nothing follows it, so its bottom edge is the total height.
  EXPECT_EQ(button.y1 - KitFrame::kAt.y, all.size.y);
  EXPECT_EQ(button.x0 - KitFrame::kAt.x, (300 - 40) / 2);
  // The 16 px gap lies above the action; 2 px of slack allow for a glyph box that differs from its
  // line height.
  EXPECT_GE(button.y0, texts.back().rect.y1 + 16 - 2);
}

}  // namespace
}  // namespace qb::components
