/*
 * Shoots all duties scenes in both palettes and compares the pictures pairwise. Each pair in the
 * list differs in what one scene is meant to show, so a scene that failed to reach its view looks
 * too much like its partner and fails. The images are kept by name until the loop is done.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "tests/screens/duties_stage.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

constexpr float kDensity = 1;

class DutiesGalleryTest : public PaletteGalleryTest {};

// Every scene in the palette, each showing what sets it apart from its
// neighbour.
TEST_P(DutiesGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const DutiesScene& scene : DutiesScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = DutiesStage::New(scene, kDensity);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    // The bound is twenty full rows of pixels: a picture 1280 wide needs more than 25600 near the
    // background colour.
    EXPECT_GT(CountNear(*shot, p.Background), shot->Width() * 20) << "the content's background";
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  // A repeated scene name would be dropped by emplace and show up here as a missing picture.
  ASSERT_EQ(shots.size(), DutiesScenes().size());
  // The bound itself is not enough: with 2000 given, at least 2001 pixels must differ.
  auto differ = [&](const char* a, const char* b, int atLeast) {
    EXPECT_GT(Differing(shots.at(a), shots.at(b)), atLeast) << a << " and " << b;
  };
  differ("duties-loading", "duties-signed-out", 2000);
  differ("duties-roster", "duties-loading", 5000);
  differ("duties-stale", "duties-roster", 2000);
  differ("duties-failed", "duties-stale", 500);
  differ("duties-count-hint", "duties-roster", 2000);
  differ("duties-handover-form", "duties-unavailable-form", 2000);
  differ("duties-tasks-loading", "duties-handover-form", 2000);
  differ("duties-task-error", "duties-handover-form", 2000);
  differ("duties-selection-changed", "duties-handover-form", 2000);
  differ("duties-updated", "duties-handover-form", 5000);
  differ("duties-banner", "duties-roster", 5000);
}

// False is the light palette and true the dark one.
INSTANTIATE_TEST_SUITE_P(Palettes, DutiesGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
