/*
 * Shoots each print attention scene on a fresh stage and judges the picture by counting pixels of
 * the tone and brand colours. What to expect is read from the scene's own fields, so an entry
 * added to the table is tested here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/shell/theme/theme.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/print_attention_scenes.h"
#include "tests/screens/screen_stage.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

class PrintAttentionGalleryTest : public PaletteGalleryTest {};

// Each banner's title in its own tone and no other; the filled button only
// where staff may print.
TEST_P(PrintAttentionGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  for (const PrintAttentionScene& scene : PrintAttentionScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::New({760, 520}, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = ShootPrintAttention(**stage, scene, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const components::Theme& theme = (*stage)->Theme().Toolkit;
    const toolkit::Rect whole{0, 0, shot->Width(), shot->Height()};
    for (components::StatusTone tone :
         {components::ToneInfo, components::ToneSuccess, components::ToneWarning, components::ToneDanger}) {
      // Both sides are booleans, so this also fails on a tone that should be absent: a printed
      // failover needs over 20 success pixels and at most 20 of each other tone.
      EXPECT_EQ(CountColour(*shot, whole, components::ToneForeground(theme, tone)) > 20, tone == scene.tone)
          << "the title in tone " << tone;
    }
    // A failed alert is not printable, though a failed failover is.
    const bool printable = scene.kind != PrintAttentionScene::Kind::kAlert &&
                           (scene.state == "pending" || scene.state == "failed");
    EXPECT_EQ(CountColour(*shot, whole, components::BrandPrimary) > 100, printable) << "Print here or Try again";
  }
}

// With no name generator the tests end in /0 for light and /1 for dark.
INSTANTIATE_TEST_SUITE_P(Palettes, PrintAttentionGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
