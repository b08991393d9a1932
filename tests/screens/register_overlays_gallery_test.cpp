#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/theme/theme.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/register_overlays.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

class RegisterOverlaysGalleryTest : public PaletteGalleryTest {};

// The age prompt in the warning tone in the cart pane; the configurator's
// scrim over the screen, its chosen rows in the brand colour and, for the
// refused choice, the error line in the danger colour.
TEST_P(RegisterOverlaysGalleryTest, EachOverlayShowsInThePalette) {
  const bool dark = GetParam();
  using Overlay = RegisterScene::Overlay;
  std::optional<print::Image> baseline;
  for (const RegisterScene& scene : RegisterOverlayScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewRegister(scene, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot({scene.name, scene.sizeDp, "checkout", "checkout"}, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const toolkit::Rect whole{0, 0, shot->Width(), shot->Height()};
    const toolkit::Rect cartPane{shot->Width() - 420, 0, shot->Width(), shot->Height()};
    const components::ToneColors warning = components::WarningColors((*stage)->Theme().Toolkit);
    const bool configuring = scene.overlay != Overlay::kAgeCheck;
    EXPECT_EQ(CountColour(*shot, cartPane, warning.Foreground) > 20, !configuring) << "the prompt's title";
    // The catalogue pane beside the dialog, under the scrim, against the
    // same pane without it.
    if (!configuring) baseline = *shot;
    const toolkit::Rect beside{static_cast<int>(shell::Sidebar::kCollapsedWidthDp), 0,
                               (shot->Width() - 620) / 2 - 8, shot->Height()};
    ASSERT_TRUE(baseline) << "the age-check scene comes first";
    EXPECT_EQ(Differing(*shot, *baseline, beside) > beside.Width() * beside.Height() / 10, configuring)
        << "the scrim: " << Differing(*shot, *baseline, beside) << " of " << beside.Width() * beside.Height();
    EXPECT_GT(CountColour(*shot, whole, components::BrandPrimary), 100) << "chosen rows, or the filled buttons";
    EXPECT_EQ(CountColour(*shot, whole, components::StatusDanger) > 20, scene.overlay == Overlay::kConfigureOptions)
        << "the error line";
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, RegisterOverlaysGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
