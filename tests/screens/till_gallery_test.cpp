#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/toolkit/unit.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"
#include "tests/screens/till_stage.h"

namespace qb::screens {
namespace {

constexpr float kDensity = 1;

bool Near(print::Colour got, toolkit::Color want) {
  return std::abs(got.r - want.r) <= 3 && std::abs(got.g - want.g) <= 3 && std::abs(got.b - want.b) <= 3;
}

// The pixels right of the sidebar and from row `fromY` down in that colour,
// and the leftmost column and the top row they reach.
struct Ink {
  int count = 0;
  int minX = 1 << 30;
  int minY = 1 << 30;
};

Ink InkOf(const print::Image& shot, toolkit::Color colour, int fromY = 0) {
  const int side = toolkit::Metric{kDensity, kDensity}.Dp(shell::Sidebar::kCollapsedWidthDp) + 2;
  Ink ink;
  for (int y = fromY; y < shot.Height(); ++y) {
    for (int x = side; x < shot.Width(); ++x) {
      if (!Near(shot.At(x, y), colour)) continue;
      ++ink.count;
      ink.minX = std::min(ink.minX, x);
      ink.minY = std::min(ink.minY, y);
    }
  }
  return ink;
}

class TillGalleryTest : public PaletteGalleryTest {};

// Every view of the till screen in the palette, each showing what sets it
// apart: the card's two arrangements, the results' tones, the error lines and
// the banner.
TEST_P(TillGalleryTest, EachViewShowsInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  const toolkit::Metric m{kDensity, kDensity};
  std::map<std::string, print::Image, std::less<>> shots;
  for (const TillScene& scene : TillScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = TillStage::New(scene, kDensity);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    const print::Colour corner = shot->At(shot->Width() - 2, shot->Height() - 2);
    EXPECT_TRUE(Near(corner, p.Background)) << "the content's background";
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  ASSERT_EQ(shots.size(), TillScenes().size());

  const int side = m.Dp(shell::Sidebar::kCollapsedWidthDp);
  // "Open Shift" beside its copy on the wide card, under it on the narrow;
  // below the header, nothing else is filled in the brand colour.
  const int belowHeader = m.Dp(100);
  const Ink wide = InkOf(shots.at("till-card-wide"), components::BrandPrimary, belowHeader);
  const Ink narrow = InkOf(shots.at("till-card-narrow"), components::BrandPrimary, belowHeader);
  ASSERT_GT(wide.count, 0);
  ASSERT_GT(narrow.count, 0);
  EXPECT_GT(wide.minX, side + m.Dp(300));
  EXPECT_LT(narrow.minX, side + m.Dp(120));
  EXPECT_GT(narrow.minY, wide.minY + m.Dp(20));

  const print::Image& shift = shots.at("till-home-shift");
  EXPECT_GT(InkOf(shift, components::StatusSuccess).count, 20) << "Shift Active";
  EXPECT_GT(InkOf(shift, components::StatusWarning).count, 20) << "an over result";
  EXPECT_EQ(InkOf(shots.at("till-home-no-shift"), components::StatusSuccess).count, 0);
  for (const char* form : {"till-open-error", "till-safedrop-error"}) {
    EXPECT_GT(InkOf(shots.at(form), components::StatusDanger).count, 20) << form << ": its error line";
  }
  EXPECT_GT(Differing(shots.at("till-failed-banner"), shift), 2000) << "the banner";
  EXPECT_GT(Differing(shots.at("till-history-loading"), shots.at("till-home-no-shift")), 500) << "loading";
  EXPECT_GT(Differing(shots.at("till-detail-full"), shots.at("till-detail-fewest")), 500) << "more lines";
}

INSTANTIATE_TEST_SUITE_P(Palettes, TillGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
