/*
 * Draws the action bar into a recorded frame and checks where things landed: which arrangement a
 * width picks, and what absent slots leave behind. A ghost or primary button is recognised by its
 * rounded fill, the secondary one by its ring, and the first two texts are the caption and the
 * amount. Recorded positions include the origin KitFrame::kAt, so expected edges add it.
 */
#include "internal/ui/components/buttons/action_bar.h"

#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Clickable;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using toolkit::Rect;
using Kind = toolkit::DrawnItem::Kind;
using testing::KitFrame;

TEST(ActionBarTest, FormSwitchesAt520DpAfterRounding) {
  for (float density : {1.0f, 1.5f, 2.0f}) {
    KitFrame f(density, false, {700, 400});
    Clickable pay;
    // One pixel below the limit and the limit itself: 779 and 780 at density 1.5.
    for (int widthPx : {f.Dp(520) - 1, f.Dp(520)}) {
      const bool wide = widthPx >= f.Dp(520);
      Dimensions d = f.Frame([&](Context& c) {
        return ActionBar(c, f.theme(), {.Label = "ORDER TOTAL", .Total = "12.50", .PrimaryBtn = &pay, .PrimaryLabel = "Pay"});
      }, Point{widthPx, f.Dp(300)});
      EXPECT_EQ(d.size.x, widthPx);
      const Rect button = f.Of(Kind::kRoundedFill).at(0).rect;
      const auto texts = f.Of(Kind::kText);
      if (wide) {
        // In a row the button ends at the bar's right edge and starts above the amount's bottom;
        // stacked, it starts about 8 dp below it, with 3 px of slack.
        EXPECT_EQ(button.x1, KitFrame::kAt.x + widthPx) << density;
        EXPECT_LT(button.y0, texts[1].rect.y1);
      } else {
        EXPECT_EQ(button.Width(), widthPx) << "the primary button spans the narrow bar";
        EXPECT_GE(button.y0, texts[1].rect.y1 + f.Dp(8) - 3);
      }
    }
  }
}

TEST(ActionBarTest, AbsentSlotsTakeNoSpaceInEitherForm) {
  KitFrame f(1, false, {700, 400});
  Clickable clear, park, pay;
  // The clickable alone decides: the third case has a ghost button with an empty label, which must
  // be drawn, and the last a label without a clickable, which must not.
  struct Case {
    Clickable *tertiary, *secondary, *primary;
    std::string_view tertiaryLabel;
    int buttons;
  } cases[] = {{nullptr, nullptr, nullptr, "", 0},
               {nullptr, &park, nullptr, "", 1},
               {&clear, &park, &pay, "", 3},
               {nullptr, nullptr, &pay, "Clear (F1)", 1}};
  for (int width : {600, 400}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << width << " " << c.buttons);
      ActionBarSpec bar{.Label = "ORDER TOTAL", .Total = "", .TertiaryBtn = c.tertiary, .TertiaryLabel = c.tertiaryLabel,
                        .SecondaryBtn = c.secondary, .SecondaryLabel = "Park (F4)", .PrimaryBtn = c.primary,
                        .PrimaryLabel = "Choose payment (F2)"};
      Dimensions d = f.Frame([&](Context& ctx) { return ActionBar(ctx, f.theme(), bar); }, Point{width, 300});
      const auto texts = f.Of(Kind::kText);
      EXPECT_EQ(texts.at(0).font.stack, toolkit::FontStack::kMono);
      EXPECT_EQ(texts.at(0).color, kLightPalette.TextTertiary);
      // The ghost button's fill is transparent but still drawn, so every slot counts once.
      const int buttons = static_cast<int>(f.Of(Kind::kRoundedFill).size() + f.Of(Kind::kRing).size());
      // With all three slots given, that is two fills and one ring.
      EXPECT_EQ(buttons, c.buttons) << "an empty-label slot still draws";
      if (c.buttons == 0) {
        EXPECT_LE(d.size.y - (texts.back().rect.y1 - KitFrame::kAt.y), 4) << "no gaps under the amount";
      }
      // Stacked, the secondary button keeps its left gap even with no ghost button before it.
      if (c.secondary != nullptr && c.tertiary == nullptr && width < 520) {
        EXPECT_EQ(f.Of(Kind::kRing).at(0).rect.x0, KitFrame::kAt.x + 8);
      }
      if (width >= 520 && c.buttons == 3) {
        // Items are recorded in drawing order, so fill 0 is the ghost button and fill 1 the
        // primary.
        const Rect ghost = f.Of(Kind::kRoundedFill).at(0).rect;
        const Rect secondary = f.Of(Kind::kRing).at(0).rect;
        const Rect primary = f.Of(Kind::kRoundedFill).at(1).rect;
        EXPECT_EQ(secondary.x0, ghost.x1 + 8);
        EXPECT_EQ(primary.x0, secondary.x1 + 8);
        EXPECT_EQ(primary.x1, KitFrame::kAt.x + width);
      }
    }
  }
}

}  // namespace
}  // namespace qb::components
