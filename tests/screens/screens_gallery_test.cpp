#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar.h"
#include "internal/ui/toolkit/testing/image_compare.h"
#include "internal/ui/toolkit/unit.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

// The divider at half its alpha over the background, as the blend gives it.
toolkit::Color Over(toolkit::Color top, toolkit::Color below) {
  auto mix = [&](std::uint8_t t, std::uint8_t b) {
    return static_cast<std::uint8_t>((t * top.a + b * (255 - top.a)) / 255);
  };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 255};
}

void ExpectNear(print::Colour got, toolkit::Color want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 3) << what;
  EXPECT_NEAR(got.g, want.g, 3) << what;
  EXPECT_NEAR(got.b, want.b, 3) << what;
}

class ScreensGalleryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const char* skip = std::getenv("QB_SKIP_GUI");
    if (skip != nullptr && std::string_view(skip) == "1") GTEST_SKIP() << "QB_SKIP_GUI=1";
  }
};

// Each scene: the palette's background, the sidebar and its divider at the
// width of the scene's mode, and the placeholder's title in the middle of
// the content area.
TEST_P(ScreensGalleryTest, TheMainLayoutShowsEachPlaceholderInThePalette) {
  const bool dark = GetParam();
  const float density = 2;
  const toolkit::Metric m{density, density};
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  for (const ScreenScene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::New(scene.sizeDp, density);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(scene, dark);
    ASSERT_TRUE(shot) << shot.error().Message();

    const int side = m.Dp(scene.mode == "checkout" ? shell::Sidebar::kCollapsedWidthDp
                                                   : shell::Sidebar::kExpandedWidthDp);
    const int bottom = shot->Height() - 2;
    toolkit::Color divider = p.Divider;
    divider.a = static_cast<std::uint8_t>(divider.a >> 1);
    ExpectNear(shot->At(side, bottom), Over(divider, p.Background), "the divider");
    ExpectNear(shot->At(side + m.Dp(1) + 2, bottom), p.Background, "the content's background");
    ExpectNear(shot->At(side / 2, bottom), p.Background, "below the sidebar's items");

    const int middleX = (side + m.Dp(1) + shot->Width()) / 2;
    const int middleY = shot->Height() / 2;
    EXPECT_TRUE(toolkit::testing::HasInk(
        *shot, {middleX - m.Dp(60), middleY - m.Dp(30), middleX + m.Dp(60), middleY + m.Dp(30)}, p.Background))
        << "the placeholder's title";
    EXPECT_FALSE(toolkit::testing::HasInk(*shot, {side + m.Dp(40), m.Dp(40), side + m.Dp(140), m.Dp(140)},
                                          p.Background))
        << "the rest of the content is empty";
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ScreensGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
