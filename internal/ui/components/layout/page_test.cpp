/*
 * Checks the page header's optional parts and placement, then the space PageScaffold hands to its
 * content. Positions are read from the recorded texts and fills, so the tests depend on paint
 * order: kicker, title and subtitle, with the kicker bar ahead of the action. A coloured rectangle
 * serves as the action so that its place can be read back.
 */
#include "internal/ui/components/layout/page.h"

#include <gtest/gtest.h>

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

TEST(PageHeaderTest, OptionalPartsAndTheActionAtTheBottomRight) {
  for (float density : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(density);
    KitFrame f(density, false, {600, 400});
    Dimensions bare = f.Frame([&](Context& c) { return PageHeader(c, f.theme(), {.Title = "Dashboard"}); });
    auto texts = f.Of(Kind::kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(bare.size.x, f.Dp(600)) << "the whole width offered";
    EXPECT_EQ(texts[0].font, (toolkit::FontKey{toolkit::FontStack::kHeading, toolkit::Weight::kExtraBold, f.Dp(26)}));
    EXPECT_TRUE(f.Of(Kind::kFill).empty()) << "no kicker bar";
    // The title's own 6 dp inset remains without a kicker; one pixel is allowed for rounding.
    EXPECT_GE(texts[0].rect.y0 - KitFrame::kAt.y, f.Dp(6) - 1);

    // Chosen taller than the three texts, so that the action sets the height and the bottom
    // alignment of the column becomes visible.
    const int actionHeight = f.Dp(120);
    Dimensions full = f.Frame([&](Context& c) {
      auto action = [&](Context& ac) {
        // The width is 50 px at each density; only the height is scaled.
        toolkit::Fill(ac, {0, 0, 50, actionHeight}, StatusSuccess);
        return Dimensions{{50, actionHeight}};
      };
      return PageHeader(c, f.theme(),
                        {.Kicker = "DEVICE OVERVIEW", .Title = "Dashboard", .Subtitle = "v1.2 · up 3 h", .Action = action});
    });
    texts = f.Of(Kind::kText);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "DEVICE OVERVIEW");
    EXPECT_EQ(texts[0].font, (toolkit::FontKey{toolkit::FontStack::kMono, toolkit::Weight::kSemiBold, f.Dp(11)}));
    EXPECT_EQ(texts[2].font.stack, toolkit::FontStack::kBody);
    const auto fills = f.Of(Kind::kFill);
    EXPECT_EQ(fills[0].rect.Size(), (Point{f.Dp(18), f.Dp(2)}));
    EXPECT_EQ(fills[0].color, AccentPink);
    EXPECT_EQ(texts[0].rect.x0, fills[0].rect.x1 + f.Dp(8));
    EXPECT_EQ(full.size.y, actionHeight) << "the taller action sets the height";
    // The kicker bar is the first plain fill, so the action is the second.
    const Rect action = fills[1].rect;
    EXPECT_EQ(action.x1, KitFrame::kAt.x + full.size.x);
    EXPECT_NEAR(texts[2].rect.y1, action.y1, 4) << "the text column sits at the bottom";
    // The title must end before the action's 16 dp left inset.
    EXPECT_LE(texts[1].rect.x1, action.x0 - f.Dp(16));
  }
}

TEST(PageScaffoldTest, TheContentGetsAllTheHeightUnderTheHeader) {
  KitFrame f(1, false, {600, 400});
  Point given{};
  int headerBottom = 0;
  f.Frame([&](Context& c) {
    // With the minimum raised to the full area, the content must still be offered just what the
    // header leaves.
    c.constraints.min = c.constraints.max;
    return PageScaffold(c, f.theme(), {.Title = "Customers"}, [&](Context& cc) {
      // Records the offer, then fills it.
      given = cc.constraints.max;
      return Dimensions{cc.constraints.max};
    });
  }, Point{500, 390});
  // This header has no subtitle, so the title's bottom is taken as the header's.
  headerBottom = f.Of(Kind::kText).at(0).rect.y1 - KitFrame::kAt.y;
  EXPECT_EQ(given.x, 500);
  // A title ending at 40 px, for example, would leave 390 - 40 - 20 = 330; 3 px of difference is
  // accepted.
  EXPECT_NEAR(given.y, 390 - headerBottom - 20, 3);
}

}  // namespace
}  // namespace qb::components
