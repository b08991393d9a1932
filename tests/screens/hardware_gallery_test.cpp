/*
 * Shoots the hardware scenes and checks them by counting pixels, once for the light palette and
 * once for the dark. Each scene gets a stage of its own, and its shot goes into a map under the
 * scene's name. The set is compared pair by pair, and then single shots are looked up by name to
 * check which status colours they hold. A scene that cannot be built or shot ends the run, since
 * the later lookups need the full map.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "tests/screens/hardware_scenes.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

constexpr float kDensity = 1;

class HardwareGalleryTest : public PaletteGalleryTest {};

// Every scene of the two hardware screens in the palette: on its
// background, each unlike the others, failures in the danger tone and the
// scale's status in the success tone.
TEST_P(HardwareGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  toolkit::Theme theme;
  theme.palette = components::ToolkitPalette(p);
  std::map<std::string, print::Image, std::less<>> shots;
  for (const HardwareScene& scene : HardwareScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = HardwareStage::New(scene, kDensity);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot();
    ASSERT_TRUE(shot) << shot.error().Message();
    print::Image& image = dark ? shot->dark : shot->light;
    // Twenty rows' worth of background: a shot 1280 pixels wide needs more than 25600 matching
    // pixels.
    EXPECT_GT(CountNear(image, p.Background), image.Width() * 20) << "the content's background";
    shots.emplace(std::string(scene.name), std::move(image));
  }
  // emplace keeps the first shot under a repeated name, so two scenes sharing one would leave the
  // map short here.
  ASSERT_EQ(shots.size(), HardwareScenes().size());
  for (auto a = shots.begin(); a != shots.end(); ++a) {
    for (auto b = std::next(a); b != shots.end(); ++b) {
      EXPECT_GT(Differing(a->second, b->second), 500) << a->first << " and " << b->first;
    }
  }

  // The card reader's status line.
  EXPECT_GT(CountNear(shots.at("card-reader-form"), components::StatusDanger), 20) << "the refused pairing";
  EXPECT_EQ(CountNear(shots.at("card-reader-pairing"), components::StatusDanger), 0);
  // The scale's banner title.
  const toolkit::Color danger = components::DangerColors(theme).Foreground;
  const toolkit::Color success = components::SuccessColors(theme).Foreground;
  EXPECT_GT(CountNear(shots.at("scale-error"), danger), 20);
  EXPECT_EQ(CountNear(shots.at("scale-error"), success), 0);
  EXPECT_GT(CountNear(shots.at("scale-status"), success), 20);
  EXPECT_EQ(CountNear(shots.at("scale-status"), danger), 0);
}

INSTANTIATE_TEST_SUITE_P(Palettes, HardwareGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
