/*
 * Shoots every offline orders scene in one palette, then judges the shots by counting pixels of a
 * known colour and pixels that differ between two scenes. Each scene gets a stage of its own,
 * which is gone before the next one is built; only its image is kept. The checks wait until the
 * loop is done because many of them compare one scene with another.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/toolkit/unit.h"
#include "tests/screens/offline_stage.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

// Feeds both the stage's look and the sidebar's width below, so the two agree in pixels.
constexpr float kDensity = 1;

class OfflineGalleryTest : public PaletteGalleryTest {};

// Every scene of the offline orders screen in the palette, each showing what
// sets it apart: the tiles, the failed tint, the status colours, the detail
// and the dialog.
TEST_P(OfflineGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const OfflineScene& scene : OfflineScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = OfflineStage::New(scene, kDensity);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  // emplace drops a shot whose name is already taken, so two scenes sharing a name fail here.
  ASSERT_EQ(shots.size(), OfflineScenes().size());
  const print::Image& empty = shots.at("offline-empty");
  // Starts two pixels right of the collapsed sidebar, so the sidebar's own colours do not count.
  const toolkit::Rect content{toolkit::Metric{kDensity, kDensity}.Dp(shell::Sidebar::kCollapsedWidthDp) + 2, 0,
                              empty.Width(), empty.Height()};
  auto ink = [&](const char* scene, toolkit::Color colour) { return CountColour(shots.at(scene), content, colour); };
  auto differ = [&](const char* a, const char* b, int atLeast) {
    EXPECT_GT(Differing(shots.at(a), shots.at(b), content), atLeast) << a << " and " << b;
  };
  for (const auto& [name, shot] : shots) {
    if (name == "offline-void-dialog") continue;  // under the dialog's scrim
    // Asks for a hundred full rows' worth of background: 128000 pixels in a shot 1280 wide.
    EXPECT_GT(CountColour(shot, content, p.Background), shot.Width() * 100) << name << ": the content's background";
  }
  EXPECT_EQ(ink("offline-empty", components::BrandPrimary), 0) << "no tiles without sales";
  EXPECT_GT(ink("offline-synced", components::BrandPrimary), 20) << "the zero waiting sum";
  EXPECT_EQ(ink("offline-synced", components::StatusDanger), 0) << "no failed tile";
  EXPECT_GT(ink("offline-synced", components::StatusSuccess), 20);
  EXPECT_GT(ink("offline-waiting", components::StatusDanger), 40) << "the failed tile and row";
  EXPECT_GT(ink("offline-statuses", components::StatusWarning), 20) << "the stock flag";
  EXPECT_GT(ink("offline-failed-detail", components::StatusDanger), 40) << "the status and the error";
  differ("offline-synced", "offline-empty", 1000);
  differ("offline-statuses", "offline-waiting", 1000);
  differ("offline-synced-detail", "offline-synced", 1000);
  // Both scenes stage the same sale and open its detail, so the gap is the dialog and its scrim.
  differ("offline-void-dialog", "offline-synced-detail", 20000);
}

INSTANTIATE_TEST_SUITE_P(Palettes, OfflineGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
