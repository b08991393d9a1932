#include <gtest/gtest.h>

#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/shell/theme/theme.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/screen_stage.h"
#include "tests/screens/shot_checks.h"
#include "tests/screens/void_center_scenes.h"

namespace qb::screens {
namespace {

class VoidCenterGalleryTest : public PaletteGalleryTest {};

// The strip's text in its own tone and no other; the centre over the scrim
// that dims the strip, its rows for the user in the warning tone, the
// refused one in the danger tone, the filled Approve and refund buttons,
// and none of it once it is empty.
TEST_P(VoidCenterGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  using Kind = VoidCenterScene::Kind;
  for (const VoidCenterScene& scene : VoidCenterScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::New(scene.sizeDp, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = ShootVoidCenter(**stage, scene, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const components::Theme& theme = (*stage)->Theme().Toolkit;
    const toolkit::Rect whole{0, 0, shot->Width(), shot->Height()};
    auto ink = [&](components::StatusTone tone, toolkit::Rect area) {
      return CountColour(*shot, area, components::ToneForeground(theme, tone));
    };
    switch (scene.kind) {
      case Kind::kStrip:
        for (components::StatusTone tone :
             {components::ToneInfo, components::ToneSuccess, components::ToneWarning, components::ToneDanger}) {
          EXPECT_EQ(ink(tone, whole) > 20, tone == scene.tone) << "the text in tone " << tone;
        }
        EXPECT_EQ(CountColour(*shot, {0, 0, shot->Width(), 16}, components::P(theme).Background), shot->Width() * 16)
            << "nothing above the strip's margin";
        break;
      case Kind::kCentre:
        EXPECT_GT(ink(components::ToneWarning, whole), 100) << "the rows waiting for the user";
        EXPECT_GT(ink(components::ToneDanger, whole), 20) << "the refused decision";
        EXPECT_GT(ink(components::ToneInfo, whole), 20) << "this till's request and the other tills'";
        EXPECT_GT(CountColour(*shot, whole, components::BrandPrimary), 200) << "Approve and the refund button";
        EXPECT_EQ(ink(components::ToneWarning, {0, 0, shot->Width(), 80}), 0) << "the scrim dims the strip under it";
        break;
      case Kind::kEmpty:
        EXPECT_LT(ink(components::ToneWarning, whole), 20);
        EXPECT_LT(ink(components::ToneDanger, whole), 20);
        EXPECT_LT(CountColour(*shot, whole, components::BrandPrimary), 100) << "no filled buttons, only Close";
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, VoidCenterGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
