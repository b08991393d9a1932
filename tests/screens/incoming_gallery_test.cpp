#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "internal/ui/components/palette.h"
#include "tests/screens/banner_scenes.h"
#include "tests/screens/incoming_scenes.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

class IncomingGalleryTest : public PaletteGalleryTest {};

// Every scene shows something of its own on the palette's background; the
// cards carry the amber strips, tinted in the light palette only.
TEST_P(IncomingGalleryTest, EachSceneShowsItsStateInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const IncomingScene& scene : IncomingScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = IncomingStage::New(scene, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const print::Colour corner = shot->At(shot->Width() - 2, shot->Height() - 2);
    EXPECT_NEAR(corner.r, p.Background.r, 3) << "the content's background";
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  const print::Image& empty = shots.at("incoming-empty");
  for (const auto& [name, shot] : shots) {
    if (name != "incoming-empty" && shot.Width() == empty.Width() && shot.Height() == empty.Height()) {
      EXPECT_GT(Differing(shot, empty), 500) << name;
    }
  }
  const print::Image& cards = shots.at("incoming-cards");
  // Two amber cards, each strip 4 by some 70 dp.
  EXPECT_GT(CountNear(cards, components::StatusWarning), 400);
  toolkit::Color tint = components::StatusWarning;
  tint.a = 26;
  const int tinted = CountNear(cards, Over(tint, p.Background));
  if (dark) {
    EXPECT_LT(tinted, 200);
  } else {
    EXPECT_GT(tinted, 20000) << "the amber tint of the needs-action cards";
  }
  EXPECT_GT(Differing(shots.at("incoming-pager-middle"), shots.at("incoming-pager-first")), 200);
  EXPECT_GT(Differing(shots.at("incoming-pager-last"), shots.at("incoming-pager-middle")), 200);
  EXPECT_GT(Differing(shots.at("incoming-cache-stale"), shots.at("incoming-cache-checking")), 200);

  // The open order: a body in each arrangement; PAID in green on the marketplace order only (its
  // delivery is under way, in violet); the two bodies differ in arrangement.
  EXPECT_GT(CountNear(shots.at("incoming-detail-two-columns"), components::StatusSuccess), 300);
  EXPECT_LT(CountNear(shots.at("incoming-detail-meal-plan"), components::StatusSuccess), 50);
  EXPECT_GT(CountNear(shots.at("incoming-detail-two-columns"), components::StatusDanger), 20)
      << "the cancellation's dot";
  for (const char* state : {"incoming-detail-loading", "incoming-detail-error", "incoming-detail-gone"}) {
    EXPECT_GT(Differing(shots.at(state), shots.at("incoming-detail-two-columns")), 500) << state;
  }
  EXPECT_GT(Differing(shots.at("incoming-detail-error"), shots.at("incoming-detail-gone")), 200);
  EXPECT_GT(CountNear(shots.at("incoming-detail-one-column"), components::StatusSuccess), 300);

  // The order's actions: the failed accept's line in red; each of the other
  // views takes the detail's place.
  EXPECT_GT(CountNear(shots.at("incoming-detail-actions"), components::StatusDanger), 100);
  for (const char* view : {"incoming-detail-note", "incoming-reject-dialog", "incoming-handoff"}) {
    EXPECT_GT(Differing(shots.at(view), shots.at("incoming-detail-actions")), 500) << view;
  }
  EXPECT_GT(CountNear(shots.at("incoming-detail-kitchen"), components::StatusSuccess),
            CountNear(shots.at("incoming-detail-note"), components::StatusSuccess) + 100)
      << "the green result line beside the same PAID badge";
  EXPECT_GT(Differing(shots.at("incoming-handoff"), shots.at("incoming-handoff-placeholder")), 2000)
      << "the code against its placeholder";
}

// The banner above the dashboard: the strip in each severity's accent, the
// pulse moving the surface, and each of its states drawing something of its own.
TEST_P(IncomingGalleryTest, EachBannerSceneShowsItsState) {
  const bool dark = GetParam();
  std::map<std::string, print::Image, std::less<>> shots;
  for (const BannerScene& scene : BannerScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = BannerStage::New(scene, 1);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  EXPECT_GT(CountNear(shots.at("banner-none"), components::AccentIndigo), 4 * 40) << "the indigo strip";
  EXPECT_GT(CountNear(shots.at("banner-urgent-low"), components::StatusDanger), 10 * 60) << "the wide red strip";
  EXPECT_GT(Differing(shots.at("banner-warm-high"), shots.at("banner-warm-low")), 5000) << "the pulse";
  EXPECT_GT(Differing(shots.at("banner-urgent-high"), shots.at("banner-urgent-low")), 5000) << "the pulse";
  EXPECT_GT(Differing(shots.at("banner-collapsed"), shots.at("banner-calm")), 500);
  EXPECT_GT(Differing(shots.at("banner-more-waiting"), shots.at("banner-warm-low")), 500);
  EXPECT_GT(Differing(shots.at("banner-working"), shots.at("banner-none")), 100);
  EXPECT_GT(Differing(shots.at("banner-failed"), shots.at("banner-acknowledged")), 500);
}

INSTANTIATE_TEST_SUITE_P(Palettes, IncomingGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
