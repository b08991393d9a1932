#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/font_registry.h"
#include "internal/ui/toolkit/screenshot.h"
#include "internal/ui/toolkit/testing/image_compare.h"
#include "tests/gallery/scenes.h"

namespace qb::gallery {
namespace {

class GalleryTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const char* skip = std::getenv("QB_SKIP_GUI");
    if (skip != nullptr && std::string_view(skip) == "1") GTEST_SKIP() << "QB_SKIP_GUI=1";
  }
  toolkit::FontRegistry fonts{toolkit::EmbeddedFaces()};
};

TEST_P(GalleryTest, SwatchesShowThePaletteColours) {
  const bool dark = GetParam();
  const float density = 1.5f;
  toolkit::Theme theme = ThemeFor(dark, fonts);
  const Scene* scene = FindScene("palette");
  ASSERT_NE(scene, nullptr);
  std::array<toolkit::Rect, 26> rects;
  auto shot = toolkit::CaptureOffscreen(scene->sizeDp, density, fonts, [&](toolkit::Context& ctx) {
    scene->draw(ctx, theme);
    for (int i = 0; i < 26; ++i) rects[static_cast<std::size_t>(i)] = SwatchRect(ctx, i);
  });
  ASSERT_TRUE(shot) << shot.error().Message();

  const components::Palette& p = components::P(theme);
  auto want = toolkit::testing::ExpectedImage::New(shot->Width(), shot->Height(), p.Background);
  ASSERT_TRUE(want);
  std::array<toolkit::Color, 26> colours;
  PaletteSwatches(theme, colours);
  toolkit::Metric metric{density, density};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    want->PaintRoundedRect(rects[i], static_cast<float>(metric.Dp(kSwatchRadius)), colours[i]);
    // The caption under the swatch.
    want->Free({rects[i].x0, rects[i].y1, rects[i].x0 + metric.Dp(kSwatch + kSwatchGap), rects[i].y1 + metric.Dp(28)});
  }
  EXPECT_EQ(want->Compare(*shot), "");
  EXPECT_TRUE(toolkit::testing::HasInk(*shot, {rects[0].x0, rects[0].y1, rects[0].x1, rects[0].y1 + metric.Dp(24)},
                                       p.Background))
      << "the caption is drawn";
}

INSTANTIATE_TEST_SUITE_P(BothPalettes, GalleryTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qb::gallery
