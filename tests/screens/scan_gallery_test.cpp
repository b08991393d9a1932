/*
 * Shoots the staged scan checkout scenes once in the light and once in the dark palette, then
 * judges them by counting pixels of known colours inside the register's pane. The images are
 * collected first under their scene names, so that later checks can look one up or compare two.
 * The checks are thresholds and not exact pictures: a colour must cover many pixels where its
 * element shows and few or none where it does not. Paired scenes must also differ, which catches a
 * state that draws like its neighbour.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/toolkit/unit.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/screen_stage.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

constexpr float kScanDensity = 1;

class ScanGalleryTest : public PaletteGalleryTest {};

// The scan checkout screen in the register's pane: the QR code while the
// session is open, the primary buttons filled only while no job runs, the
// message and offline rows in their tones, and each state's rows of its own.
TEST_P(ScanGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  // The name is the key that the checks below look up, so renaming a scene in the stage's table
  // breaks them at `at`.
  std::map<std::string, print::Image, std::less<>> shots;
  toolkit::Theme theme;
  theme.palette = components::ToolkitPalette(p);
  for (const ScanScene& scene : ScanScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = ScreenStage::NewScan(scene, kScanDensity);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot({scene.name, {1280, 900}, "checkout", "checkout"}, dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  // `emplace` drops a second scene of the same name without a word; the count is what shows it.
  ASSERT_EQ(shots.size(), ScanScenes().size());
  const toolkit::Metric m{kScanDensity, kScanDensity};
  const print::Image& attached = shots.at("scan-attached");
  const int right = attached.Width() - m.Dp(16);
  // At density 1 and a 1280 by 900 shot, right is 1280 - 16 = 1264, and the pane runs from 824 to
  // 1264 across and from 16 to 884 down.
  const toolkit::Rect pane{right - m.Dp(440), m.Dp(16), right, attached.Height() - m.Dp(16)};
  auto ink = [&](std::string_view scene, toolkit::Color colour) {
    return CountColour(shots.at(std::string(scene)), pane, colour);
  };
  const toolkit::Color danger = components::ToneForeground(theme, components::ToneDanger);
  const toolkit::Color warning = components::ToneForeground(theme, components::ToneWarning);
  for (const auto& [name, shot] : shots) {
    EXPECT_GT(CountColour(shot, pane, p.Surface), 1000) << name << ": the wizard's card";
  }
  for (std::string_view open : {"scan-open", "scan-open-rewards"}) {
    EXPECT_GT(ink(open, toolkit::Color{0, 0, 0, 255}), 2000) << open << ": the QR code's modules";
  }
  EXPECT_LT(ink("scan-attached", toolkit::Color{0, 0, 0, 255}), 200) << "no QR code once checked in";
  // A filled primary button is thousands of pixels of the brand colour; the
  // rings and labels of the others a few hundred.
  EXPECT_GT(ink("scan-attached", components::BrandPrimary), 8000) << "Confirm payment received";
  EXPECT_LT(ink("scan-minting", components::BrandPrimary), 3000) << "Return to checkout is off while the mint runs";
  EXPECT_GT(ink("scan-voided", components::BrandPrimary), 8000) << "Continue with till payment";
  EXPECT_GT(ink("scan-cash-recorded", danger), 20) << "the failed collection's message";
  // The scene without a message must hold no pixel of the tone, or the count above would prove
  // nothing.
  EXPECT_EQ(ink("scan-attached", danger), 0);
  EXPECT_GT(ink("scan-offline", warning), 20) << "the offline line";
  EXPECT_EQ(ink("scan-attached", warning), 0);
  const std::pair<const char*, const char*> distinct[] = {
      {"scan-cash-method", "scan-attached"},   {"scan-cash-recorded", "scan-cash-method"},
      {"scan-open-rewards", "scan-open"},      {"scan-authorizing", "scan-cash-method"},
      {"scan-reversing-refund", "scan-voided"}, {"scan-minting", "scan-voided"},
  };
  for (const auto& [one, other] : distinct) {
    EXPECT_GT(Differing(shots.at(one), shots.at(other), pane), 300) << one << " against " << other;
  }
}

// Bool() gives false and then true, so the suite runs as Light and then Dark.
INSTANTIATE_TEST_SUITE_P(Palettes, ScanGalleryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qb::screens
