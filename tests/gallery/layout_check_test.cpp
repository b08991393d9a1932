// Every kit scene's draw record, headless, at the till's window sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/components/type_scale.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/testing/layout_faults.h"
#include "tests/gallery/scenes.h"

namespace qb::gallery {
namespace {

constexpr toolkit::Point kTillSizes[] = {{1024, 768}, {1280, 800}};

// The sizes a scene is checked at: those of the till's windows that hold the
// size it is laid out for (a showcase of widgets fills its own size, not a
// window's), or that size alone where none does.
std::vector<toolkit::Point> SizesFor(const Scene& scene) {
  std::vector<toolkit::Point> sizes;
  for (toolkit::Point till : kTillSizes) {
    if (till.x >= scene.sizeDp.x && till.y >= scene.sizeDp.y) sizes.push_back(till);
  }
  if (sizes.empty()) sizes.push_back(scene.sizeDp);
  return sizes;
}

// In both palettes: no text extends past its box or is cut by its clip, and
// no two clickables overlap.
TEST(LayoutCheckTest, NoSceneOverflowsATextOrOverlapsClickables) {
  auto driver = toolkit::testing::Headless::New({});
  components::PreloadKitFonts(driver->Fonts(), {1, 1});
  for (const Scene& scene : Scenes()) {
    for (toolkit::Point size : SizesFor(scene)) {
      driver->SetSize(size);
      for (bool dark : {false, true}) {
        const toolkit::Theme theme = ThemeFor(dark, driver->Fonts());
        auto frame = [&] { return driver->Frame([&](toolkit::Context& ctx) { scene.draw(ctx, theme); }); };
        // The second frame shows what the first baked.
        ASSERT_TRUE(frame());
        auto drawn = frame();
        ASSERT_TRUE(drawn);
        std::vector<std::string> faults = toolkit::testing::TextFaults(**drawn);
        for (std::string& overlap : toolkit::testing::ClickableOverlaps(**drawn)) faults.push_back(std::move(overlap));
        for (const std::string& fault : faults) {
          ADD_FAILURE() << scene.name << " at " << size.x << "x" << size.y << " (" << (dark ? "dark" : "light")
                        << "): " << fault;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qb::gallery
