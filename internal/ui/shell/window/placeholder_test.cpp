/*
 * Checks the placeholder's identity strings and its drawing, the latter by rendering one headless
 * frame and inspecting the recorded items. The expected values follow the theme's text size and
 * the display density.
 */
#include "internal/ui/shell/window/placeholder.h"

#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::shell {
namespace {

using toolkit::DrawnItem;

TEST(PlaceholderPanelTest, CarriesTheScreensIDAndTitleAndNoRefresh) {
  PlaceholderPanel panel(kScaleScreen);
  EXPECT_EQ(panel.ID(), "scale");
  EXPECT_EQ(panel.Title(), "Hardware → Scale");
  EXPECT_EQ(panel.Icon(), "");
  // The cast starts from a Panel pointer, as the window's does when it decides whether to refresh
  // a screen; null means it is skipped.
  EXPECT_EQ(dynamic_cast<Refreshable*>(static_cast<Panel*>(&panel)), nullptr);
}

TEST(PlaceholderPanelTest, DrawsTheTitleCentredAsAHeading) {
  struct Case {
    float density;
    float textSize;
    bool dark;
    // Expected font pixels are textSize * 34 / 16 * density: 16 at density 2 gives 68, and 20 at
    // density 1 gives 42.5, which rounds to 43.
    int px;
  } cases[] = {{1, 16, false, 34}, {2, 16, true, 68}, {1, 20, false, 43}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.px);
    auto driver = toolkit::testing::Headless::New({.sizeDp = {600, 400}, .density = c.density});
    toolkit::Theme& theme = driver->theme();
    theme.textSize = c.textSize;
    theme.palette = components::ToolkitPalette(c.dark ? components::kDarkPalette : components::kLightPalette);
    PlaceholderPanel panel(kCheckoutScreen);
    toolkit::Dimensions drawn{};
    auto frame = driver->Frame([&](toolkit::Context& ctx) { drawn = panel.Layout(ctx, theme); });
    ASSERT_TRUE(frame) << frame.error().Message();

    // The panel must report the whole window as its size, not the label's.
    EXPECT_EQ(drawn.size, driver->SizePx());
    ASSERT_EQ(driver->Record().items.size(), 1u);
    const DrawnItem& text = driver->Record().items[0];
    EXPECT_EQ(text.kind, DrawnItem::Kind::kText);
    EXPECT_EQ(text.text, "Checkout");
    EXPECT_EQ(text.color, theme.palette.fg);
    EXPECT_EQ(text.font.stack, toolkit::FontStack::kDefault);
    EXPECT_EQ(text.font.weight, toolkit::Weight::kNormal);
    EXPECT_EQ(text.font.px, c.px);
    const toolkit::Point size = driver->SizePx();
    // The sum of two opposite edges is twice the centre, so it is compared with the full width or
    // height. A tolerance of 1 allows half a pixel off centre, 2 a whole one.
    EXPECT_NEAR(text.rect.x0 + text.rect.x1, size.x, 1);
    EXPECT_NEAR(text.rect.y0 + text.rect.y1, size.y, 2);
  }
}

}  // namespace
}  // namespace qb::shell
