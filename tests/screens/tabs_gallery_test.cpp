/*
 * Shoots the scenes of the saved tabs screen, light and dark, and tells them apart by counting
 * pixels rather than by comparing with stored images. The shots are gathered in a map by scene
 * name before the first check, because many checks set one scene against another. A check either
 * counts a tone's colour within the content or counts the pixels in which two shots differ.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/toolkit/unit.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"
#include "tests/screens/tabs_stage.h"

namespace qb::screens {
namespace {

constexpr float kDensity = 1;

class TabsGalleryTest : public PaletteGalleryTest {};

// Every scene of the open tabs screen in the palette, each showing what
// sets it apart: the rows, the red of an old tab, the banner, the card and
// the dialog.
TEST_P(TabsGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const TabsScene& scene : TabsScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = TabsStage::New(scene, kDensity);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  // emplace drops a second shot under a name already taken, so equal sizes prove that the scene
  // names are unique.
  ASSERT_EQ(shots.size(), TabsScenes().size());
  const print::Image& one = shots.at("tabs-one");
  // Starts two pixels right of the collapsed sidebar, so nothing coloured in the sidebar is
  // counted. The checks that expect exactly zero depend on this.
  const toolkit::Rect content{toolkit::Metric{kDensity, kDensity}.Dp(shell::Sidebar::kCollapsedWidthDp) + 2, 0,
                              one.Width(), one.Height()};
  auto ink = [&](const char* scene, toolkit::Color colour) { return CountColour(shots.at(scene), content, colour); };
  auto differ = [&](const char* a, const char* b, int atLeast) {
    EXPECT_GT(Differing(shots.at(a), shots.at(b), content), atLeast) << a << " and " << b;
  };
  for (const auto& [name, shot] : shots) {
    if (name == "tabs-void-dialog") continue;  // under the dialog's scrim
    // The bound is the area of 100 full rows: a shot 1280 pixels wide needs more than 128000
    // background pixels.
    EXPECT_GT(CountColour(shot, content, p.Background), shot.Width() * 100) << name << ": the content's background";
  }
  EXPECT_GT(ink("tabs-one", components::BrandPrimary), 10) << "the count pill";
  EXPECT_EQ(ink("tabs-empty", components::BrandPrimary), 0) << "no pill without tabs";
  EXPECT_GT(ink("tabs-old", components::StatusDanger), 40) << "the old tab's dot, name and total";
  EXPECT_EQ(ink("tabs-one", components::StatusDanger), 0);
  EXPECT_GT(ink("tabs-several", components::StatusDanger), 40) << "its oldest tab";
  differ("tabs-one", "tabs-empty", 1000);
  differ("tabs-several", "tabs-one", 2000);
  differ("tabs-sent", "tabs-one", 300);
  differ("tabs-pending", "tabs-sent", 300);
  // Flash and one park the same sale, as do void-dialog and sent below, so within each pair the
  // difference comes from the click alone.
  differ("tabs-flash", "tabs-one", 2000);
  differ("tabs-void-card", "tabs-one", 2000);
  differ("tabs-void-dialog", "tabs-sent", 20000);
}

INSTANTIATE_TEST_SUITE_P(Palettes, TabsGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
