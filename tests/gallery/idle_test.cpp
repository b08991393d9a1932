// Frames a gallery page asks for on its own, through the headless loop.
#include <gtest/gtest.h>

#include <chrono>

#include "internal/ui/components/type_scale.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/gallery/scenes.h"

namespace qb::gallery {
namespace {

using std::chrono::milliseconds;

// Frames drawn over `span` of steady time, stepping 1 ms at a time.
int FramesOver(toolkit::testing::Headless& driver, const Scene& scene, const toolkit::Theme& theme, milliseconds span) {
  const int before = driver.Frames();
  for (milliseconds t{0}; t < span; t += milliseconds(1)) {
    driver.Steady().Advance(milliseconds(1));
    driver.Wall().Advance(milliseconds(1));
    auto pumped = driver.Pump([&](toolkit::Context& ctx) { scene.draw(ctx, theme); });
    EXPECT_TRUE(pumped);
  }
  return driver.Frames() - before;
}

TEST(IdleTest, APageSettlesUnlessALoaderIsOnIt) {
  struct Case {
    std::string_view scene;
    bool loader;
  } cases[] = {{"buttons", false}, {"cards", false}, {"notices", false}, {"inputs", false}, {"thumbnails", false}, {"loading", true}, {"widgets", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const Scene* scene = FindScene(c.scene);
    ASSERT_NE(scene, nullptr);
    auto driver = toolkit::testing::Headless::New({.sizeDp = scene->sizeDp, .record = false});
    const toolkit::Theme theme = ThemeFor(false, driver->Fonts());
    ASSERT_TRUE(driver->Frame([&](toolkit::Context& ctx) { scene->draw(ctx, theme); }));
    // Pressed states ripple for a while, then rest.
    FramesOver(*driver, *scene, theme, milliseconds(1000));
    const int frames = FramesOver(*driver, *scene, theme, milliseconds(1600));
    if (c.loader) {
      const auto paced = milliseconds(1600) / toolkit::FrameCore::kAnimationInterval;
      EXPECT_NEAR(frames, paced, 1) << "a loader alone draws at the window's animation pace";
    } else {
      EXPECT_EQ(frames, 0);
      EXPECT_FALSE(driver->NextFrame().has_value());
    }
  }
}

// With the kit's fonts baked as the window starts, no scene's first showing
// lacks a font or a character, in either palette and at either density.
TEST(FontTest, TheFirstShowingOfEverySceneBakesNothing) {
  for (float density : {1.0f, 2.0f}) {
    SCOPED_TRACE(density);
    auto driver = toolkit::testing::Headless::New({.density = density, .record = false});
    components::PreloadKitFonts(driver->Fonts(), {density, density});
    ASSERT_TRUE(driver->Frame([](toolkit::Context&) {}));
    const int rebuilds = driver->Fonts().Rebuilds();
    for (const Scene& scene : Scenes()) {
      for (bool dark : {false, true}) {
        SCOPED_TRACE(scene.name);
        const toolkit::Theme theme = ThemeFor(dark, driver->Fonts());
        driver->SetSize(scene.sizeDp);
        ASSERT_TRUE(driver->Frame([&](toolkit::Context& ctx) { scene.draw(ctx, theme); }));
        EXPECT_FALSE(driver->Fonts().Pending());
      }
    }
    EXPECT_EQ(driver->Fonts().Rebuilds(), rebuilds);
  }
}

}  // namespace
}  // namespace qb::gallery
