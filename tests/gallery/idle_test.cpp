// Frames a gallery page asks for on its own, through the headless loop.
#include <gtest/gtest.h>

#include <chrono>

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
      EXPECT_EQ(frames, 100) << "one frame every 16 ms";
    } else {
      EXPECT_EQ(frames, 0);
      EXPECT_FALSE(driver->NextFrame().has_value());
    }
  }
}

}  // namespace
}  // namespace qb::gallery
