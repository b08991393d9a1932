#include <gtest/gtest.h>

#include <array>

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "internal/testsupport/testsupport.h"
#include "internal/ui/toolkit/testing/layout_faults.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/scene_catalogue.h"

namespace qb::screens {
namespace {

constexpr toolkit::Point kSizes[] = {{1024, 768}, {1280, 800}};
// The catalogue runs in parts, so that the shards share them.
constexpr int kParts = 4;

// Faults that a layout change under way mends; each goes once it lands.
struct Known {
  std::string_view scene;
  std::string_view text;  // the text, or a clickable's description
  std::string_view reason;
};
constexpr std::array<Known, 0> kKnown{};

bool IsKnown(std::string_view scene, const std::string& fault) {
  for (const Known& known : kKnown) {
    if (known.scene == scene &&
        fault.find(fmt::format("\"{}\"", known.text)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

class LayoutCheckGalleryTest : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    if (testsupport::GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
  }
};

// Every scene in both palettes at the till's two window sizes, from its
// draw record alone: no text extends past its box or is cut by its clip,
// and no two clickables overlap.
TEST_P(LayoutCheckGalleryTest, NoTextOverflowsAndNoClickablesOverlap) {
  const auto [sizeIndex, part] = GetParam();
  const toolkit::Point size = kSizes[sizeIndex];
  const std::vector<CataloguedScene> catalogue = SceneCatalogue();
  for (std::size_t i = static_cast<std::size_t>(part); i < catalogue.size(); i += kParts) {
    const CataloguedScene& scene = catalogue[i];
    std::vector<std::pair<bool, toolkit::DrawRecord>> settled;
    const StageLook look(1, size, [&](bool dark, const toolkit::DrawRecord& record) {
      settled.emplace_back(dark, record);
    });
    auto shoot = scene.stage(look);
    ASSERT_TRUE(shoot) << scene.name << ": " << shoot.error().Message();
    for (bool dark : {false, true}) {
      auto shot = (*shoot)(dark);
      ASSERT_TRUE(shot) << scene.name << ": " << shot.error().Message();
    }
    ASSERT_FALSE(settled.empty()) << scene.name << ": no settled frame";
    // Each fault once, with the palettes it shows in.
    std::map<std::string, std::string> faults;
    for (const auto& [dark, record] : settled) {
      std::vector<std::string> found = toolkit::testing::TextFaults(record);
      for (std::string& overlap : toolkit::testing::ClickableOverlaps(record)) found.push_back(std::move(overlap));
      for (const std::string& fault : found) {
        if (IsKnown(scene.name, fault)) continue;
        std::string& palettes = faults[fault];
        const std::string palette = dark ? "dark" : "light";
        if (palettes.find(palette) == std::string::npos) palettes += palettes.empty() ? palette : " " + palette;
      }
    }
    for (const auto& [fault, palettes] : faults) {
      ADD_FAILURE() << scene.name << " at " << size.x << "x" << size.y << " (" << palettes << "): " << fault;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutCheckGalleryTest,
                         ::testing::Combine(::testing::Range(0, 2), ::testing::Range(0, kParts)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           const toolkit::Point size = kSizes[std::get<0>(info.param)];
                           return fmt::format("At{}x{}Part{}", size.x, size.y, std::get<1>(info.param));
                         });

}  // namespace
}  // namespace qb::screens
