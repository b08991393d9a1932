/*
 * Draws the badges and the status dot through a KitFrame and checks the recorded items: text,
 * colours, corner radii and pixel distances. A check first draws a frame with f.Frame and then
 * reads what it drew through f.Of or f.Items, so the reads must follow the frame they describe.
 * Expected distances are mostly given in dp and converted with f.Dp, which lets the same checks
 * run at several densities.
 */
#include "internal/ui/components/feedback/badges.h"

#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using Kind = toolkit::DrawnItem::Kind;
using testing::KitFrame;

TEST(BadgeTest, UnreadCountsAndTheirPill) {
  // 0 and -3 lie below the smallest count shown; 99 and 100 sit on either side of the switch to
  // "99+".
  struct Case {
    long long count;
    std::string_view text;  // empty: nothing drawn
  } cases[] = {{0, ""}, {-3, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
  KitFrame f(1.5f);
  for (const Case& c : cases) {
    Dimensions d = f.Frame([&](Context& ctx) { return UnreadBadge(ctx, f.theme(), c.count); });
    if (c.text.empty()) {
      EXPECT_EQ(d.size, (Point{})) << c.count;
      EXPECT_TRUE(f.Items().empty());
      // No items exist for this case, so the at(0) reads below would have nothing to read.
      continue;
    }
    EXPECT_EQ(f.Of(Kind::kText).at(0).text, c.text);
    EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).color, BadgeAccent);
    EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).radius, static_cast<float>(f.Dp(12)));
    EXPECT_EQ(f.Of(Kind::kIcon).at(0).rect.Width(), f.Dp(13));
    EXPECT_EQ(f.Of(Kind::kText).at(0).rect.x0, f.Of(Kind::kIcon).at(0).rect.x1 + f.Dp(4));
  }
}

TEST(BadgeTest, PillsAndDotsAtEachDensityInBothThemes) {
  for (bool dark : {false, true}) {
    for (float density : {1.0f, 1.5f, 2.0f}) {
      SCOPED_TRACE(::testing::Message() << "dark " << dark << " density " << density);
      KitFrame f(density, dark);
      Dimensions badge = f.Frame([&](Context& c) { return StatusBadge(c, f.theme(), "Ready", StatusSuccess); });
      const auto text = f.Of(Kind::kText).at(0);
      // The 20 dp are the 10 dp of padding on both sides: 30 px at density 1.5.
      EXPECT_EQ(badge.size.x, text.rect.Width() + f.Dp(20));
      // The label's box is its line height, which the glyph box may miss by a rounding pixel.
      EXPECT_NEAR(badge.size.y, text.rect.Height() + f.Dp(6), 1);
      EXPECT_EQ(text.color, OnAccent);
      EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).color, StatusSuccess);

      for (bool connected : {false, true}) {
        f.Frame([&](Context& c) { return ConnectionBadge(c, f.theme(), connected); });
        EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).color, connected ? Rgb(0x22C58B) : Rgb(0xF0A93B));
        EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).rect.Width(), f.Dp(8));
        EXPECT_EQ(f.Of(Kind::kText).at(0).text, connected ? "Connected" : "Offline");
        EXPECT_EQ(f.Of(Kind::kText).at(0).color, (dark ? kDarkPalette : kLightPalette).TextSecondary);
        // The label starts 6 dp after the dot's right edge, which is 9 px at density 1.5.
        EXPECT_EQ(f.Of(Kind::kText).at(0).rect.x0, f.Of(Kind::kRoundedFill).at(0).rect.x1 + f.Dp(6));
      }
    }
  }
  // 8 dp at density 1.5 is 12 px with radius 6. An odd 9 px gives radius 4, not 4.5, so the half
  // is a whole number of pixels. 0.3 dp rounds to 0 px and draws nothing.
  struct Dot {
    float dp, density;
    int px;
    float radius;
  } dots[] = {{8, 2, 16, 8}, {8, 1.5f, 12, 6}, {9, 1, 9, 4}, {0.3f, 1, 0, 0}};
  for (const Dot& dot : dots) {
    KitFrame f(dot.density);
    Dimensions d = f.Frame([&](Context& c) { return StatusDot(c, dot.dp, StatusDanger); });
    EXPECT_EQ(d.size, (Point{dot.px, dot.px})) << dot.dp << " at " << dot.density;
    if (dot.px == 0) {
      EXPECT_TRUE(f.Items().empty());
    } else {
      EXPECT_EQ(f.Of(Kind::kRoundedFill).at(0).radius, dot.radius);
    }
  }
}

}  // namespace
}  // namespace qb::components
