/*
 * Shoots all confirmation scenes in the light and the dark palette and checks the pictures by
 * counting pixels in the cart pane. The loop first collects one image per scene, since later
 * checks compare scenes with each other. Some checks then look for a palette colour, and others
 * ask that two scenes differ by more than a given number of pixels.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/toolkit/unit.h"
#include "tests/screens/confirm_stage.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

// The thresholds below are plain pixel counts, so they hold for this density only.
constexpr float kDensity = 1;

class ConfirmGalleryTest : public PaletteGalleryTest {};

// The confirmation step in the register's cart pane: the success disc in
// every scene, the offline note's extra lines, the reprint buttons only
// where the till prints, the banner in its tone and the strip's dots.
TEST_P(ConfirmGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const ConfirmScene& scene : ConfirmScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ConfirmStage::New(scene, kDensity);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  // emplace drops an image whose name is already taken, so this also proves that the scene names
  // are distinct.
  ASSERT_EQ(shots.size(), ConfirmScenes().size());
  const toolkit::Metric m{kDensity, kDensity};
  const print::Image& online = shots.at("wizard-confirm-online");
  const int right = online.Width() - m.Dp(16);
  // For a picture 1280 by 900 the pane runs from x 824 to 1264 and from y 16 to 884.
  const toolkit::Rect pane{right - m.Dp(440), m.Dp(16), right, online.Height() - m.Dp(16)};
  auto ink = [&](const std::string& scene, toolkit::Color colour) { return CountColour(shots.at(scene), pane, colour); };
  toolkit::Theme theme;
  theme.palette = components::ToolkitPalette(p);
  for (const auto& [name, shot] : shots) {
    EXPECT_GT(CountColour(shot, pane, p.Surface), 1000) << name << ": the wizard's card";
    EXPECT_GT(CountColour(shot, pane, components::StatusSuccess), 40) << name << ": the check";
  }
  EXPECT_GT(Differing(shots.at("wizard-confirm-offline"), online, pane), 1000) << "title and note";
  EXPECT_GT(Differing(shots.at("wizard-confirm-no-printing"), shots.at("wizard-confirm-offline"), pane), 1000)
      << "no reprint buttons";
  const toolkit::Color danger = components::ToneForeground(theme, components::ToneDanger);
  // The online scene has a banner too, but no danger colour, so the danger colour counted next
  // comes from what the danger scene adds.
  EXPECT_EQ(ink("wizard-confirm-online", danger), 0);
  EXPECT_GT(ink("wizard-confirm-danger", danger), 40) << "the danger banner";
  EXPECT_GT(ink("wizard-confirm-strip", components::DangerColors(theme).Solid), 10) << "the failed row";
  EXPECT_GT(ink("wizard-confirm-strip", components::WarningColors(theme).Solid), 10) << "the warning rows";
  // Both scenes carry the same success banner, which leaves the strip to account for the
  // difference.
  EXPECT_GT(Differing(shots.at("wizard-confirm-strip"), online, pane), 4000) << "the strip";
}

INSTANTIATE_TEST_SUITE_P(Palettes, ConfirmGalleryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qb::screens
