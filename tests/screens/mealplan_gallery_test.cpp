/*
 * Shoots every meal-plan scene in one palette and checks the pixels. All shots are kept first,
 * because the plain scan scene is the baseline for the rest: each other scene must differ from it,
 * and each banner scene must show far more of its tone's surface colour than it does.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "tests/screens/mealplan_scenes.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

class MealPlanGalleryTest : public PaletteGalleryTest {};

// Every scene shows its state on the palette's background; each banner in
// its tone's colour.
TEST_P(MealPlanGalleryTest, EachSceneShowsItsStateInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const MealPlanScene& scene : MealPlanScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = MealPlanStage::New(scene, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    // Two pixels in from the bottom right corner, where only background is expected: (1278, 798)
    // in a shot of 1280 by 800.
    const print::Colour corner = shot->At(shot->Width() - 2, shot->Height() - 2);
    EXPECT_NEAR(corner.r, p.Background.r, 3) << "the content's background";
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  const print::Image& scan = shots.at("mealplan-scan");
  for (const auto& [name, shot] : shots) {
    // A scene that never left the scan screen would pass the corner check, but fails here.
    if (name != "mealplan-scan") EXPECT_GT(Differing(shot, scan), 300) << name;
  }
  toolkit::Theme theme;
  theme.palette.bg = p.Background;
  // Each name must be one of MealPlanScenes: shots.at throws for an unknown one.
  const struct {
    const char* scene;
    components::StatusTone tone;
  } banners[] = {{"mealplan-banner-info", components::ToneInfo},
                 {"mealplan-banner-warning", components::ToneWarning},
                 {"mealplan-banner-danger", components::ToneDanger},
                 {"mealplan-scan-for-order", components::ToneInfo},
                 {"mealplan-two-pending", components::ToneWarning},
                 {"mealplan-outcome-sent", components::ToneSuccess},
                 {"mealplan-outcome-handed-over", components::ToneSuccess},
                 {"mealplan-outcome-confirmed", components::ToneSuccess},
                 {"mealplan-outcome-no-answer", components::ToneWarning},
                 {"mealplan-outcome-refused", components::ToneDanger},
                 {"mealplan-outcome-refused-uncleared", components::ToneDanger},
                 {"mealplan-outcome-done-uncleared", components::ToneWarning},
                 {"mealplan-outcome-unsaved", components::ToneDanger},
                 {"mealplan-outcome-unconfirmed", components::ToneWarning},
                 {"mealplan-outcome-journal-unreadable", components::ToneDanger}};
  // Counts are taken relative to the scan shot: if that already has 200 pixels near the colour,
  // the banner's shot needs more than 10200.
  for (const auto& b : banners) {
    SCOPED_TRACE(b.scene);
    // The surface is laid over the border's fill.
    const components::ToneColors colours = components::semanticFor(theme, b.tone);
    // Blended from the bottom up, border over background and then surface, as both colours may be
    // translucent.
    const toolkit::Color surface = Over(colours.Surface, Over(colours.Border, p.Background));
    // Within 4: translucent surfaces blend a little differently over each palette.
    EXPECT_GT(CountNear(shots.at(b.scene), surface, 4), CountNear(scan, surface, 4) + 10000) << "the banner's surface";
  }
}

// false runs the light palette, true the dark one.
INSTANTIATE_TEST_SUITE_P(Palettes, MealPlanGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
