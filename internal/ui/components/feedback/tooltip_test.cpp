/*
 * Checks the tooltip through the items a test frame draws: nothing when it is off or has no text,
 * its place, colours and layer when shown, and the wrapping of long text. Expected positions are
 * built from density-scaled dp values plus the offset at which the frame lays out its content.
 */
#include "internal/ui/components/feedback/tooltip.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using toolkit::Rect;
using Kind = toolkit::DrawnItem::Kind;
using testing::KitFrame;

TEST(TooltipTest, ShowsOnlyWhenAskedWithText) {
  KitFrame f(1);
  // Each pair fails just one of the two conditions, so each is tested alone.
  for (auto [show, text] : {std::pair{true, ""}, std::pair{false, "Theme"}}) {
    f.Frame([&](Context& c) {
      Tooltip(c, f.theme(), show, {48, 48}, text);
      return Dimensions{};
    });
    EXPECT_TRUE(f.Items().empty());
  }
}

TEST(TooltipTest, BesideTheAnchorAboveLaterContentAndBeyondTheClip) {
  for (float density : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(density);
    for (bool dark : {false, true}) {
      KitFrame f(density, dark);
      const int anchor = f.Dp(48);
      const Rect sidebar = Rect::FromSize({}, {f.Dp(60), f.Dp(200)});
      f.Frame([&](Context& c) {
        toolkit::PushClip(c, sidebar);
        Tooltip(c, f.theme(), true, {anchor, anchor}, "Theme");
        toolkit::PopClip(c);
        // The screen beside the sidebar, laid out later.
        toolkit::Fill(c, {f.Dp(60), 0, f.Dp(300), f.Dp(200)}, StatusDanger);
        return Dimensions{};
      });
      const auto& items = f.Items();
      ASSERT_EQ(items.size(), 3u);
      EXPECT_EQ(items[0].color, StatusDanger) << "the chip is drawn last";
      // Asked for before the screen's fill, the chip still comes after it, its own fill first and
      // then its text.
      const auto chip = items[1];
      EXPECT_TRUE(chip.deferred);
      EXPECT_EQ(chip.color, Rgba(0x211D2E, 245));
      EXPECT_EQ(items[2].color, Rgb(0xF3F0F7));
      EXPECT_EQ(chip.rect.x0, KitFrame::kAt.x + anchor + f.Dp(10));
      EXPECT_EQ(chip.rect.y0, KitFrame::kAt.y + (anchor - chip.rect.Height()) / 2);
      // The chip starts at 58 dp and the sidebar clip ends at 60 dp, so an inherited clip would
      // leave only 2 dp of it.
      EXPECT_GT(chip.clip.x1, sidebar.x1) << "not cut at the sidebar";
      // 7 dp of padding above the text and 7 below make 14; the 1 px allows for rounding.
      EXPECT_NEAR(chip.rect.Height(), items[2].rect.Height() + f.Dp(14), 1);
    }
  }
}

TEST(TooltipTest, LongTextsWrapWithinTheChipLimit) {
  KitFrame f(1);
  std::string text;
  // 240 characters, too many for one line of at most 280 px.
  for (int i = 0; i < 40; ++i) text += "label ";
  Dimensions chip = f.Frame([&](Context& c) { return tooltipChip(c, f.theme(), text); }, Point{280, 96});
  EXPECT_LE(chip.size.x, 280);
  EXPECT_LE(chip.size.y, 96);
  EXPECT_GT(f.Of(Kind::kText).size(), 1u);
}

}  // namespace
}  // namespace qb::components
