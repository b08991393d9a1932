/*
 * Runs a window without a screen and checks when it draws and what comes out. The idle tests pump
 * the loop against a steady clock that they move by hand, one millisecond at a time, and compare
 * the number of frames drawn with the number expected. The later tests ask for single frames and
 * look at the drawn items, the textures freed and the keys seen. State carries over inside a test,
 * so the order of its steps matters.
 */
#include "internal/ui/toolkit/frame/frame.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/texture.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit {
namespace {

using std::chrono::milliseconds;

// Tests steer the shared fixture through `body`, `animateUntil` and the driver, then measure with
// Run. A fresh window owes a first frame, so a test first spends a few milliseconds to get that
// out of the count.
class IdleTest : public ::testing::Test {
 protected:
  // Pumps the loop over `span` in steps of 1 ms; the frames it drew.
  int Run(milliseconds span) {
    int before = driver->Frames();
    for (auto t = milliseconds(0); t < span; t += milliseconds(1)) {
      // The pump comes before the clock moves, so 200 ms covers offsets 0 to 199, and a deadline
      // at exactly 200 falls to the next Run.
      auto drew = driver->Pump([this](Context& ctx) { body(ctx); });
      EXPECT_TRUE(drew);
      driver->Steady().Advance(milliseconds(1));
    }
    return driver->Frames() - before;
  }
  std::unique_ptr<testing::Headless> driver = testing::Headless::New({.sizeDp = {100, 100}});
  Clickable button;
  // At this default the body asks for no further frame, which the tests of a window at rest rely
  // on.
  clock::SteadyTime animateUntil{};
  // Run calls through this member at each pump, so a test can put another layout in its place.
  std::function<void(Context&)> body = [this](Context& ctx) {
    button.Layout(ctx, [](Context&) { return Dimensions{{50, 50}}; });
    // The comparison is strict: a frame drawn exactly at `animateUntil` asks for no successor, and
    // the chain ends there.
    if (ctx.now < animateUntil) ctx.InvalidateAt(ctx.now + milliseconds(16));
  };
};

TEST_F(IdleTest, AWindowAtRestDrawsNothingAndInputDrawsOnlyTheSettlingFrame) {
  Run(milliseconds(5));  // the first frame, and fonts baked for it
  EXPECT_EQ(Run(milliseconds(200)), 0);
  driver->Click({10, 10});
  // The whole click is queued before the first pump, so a single frame takes it in.
  EXPECT_EQ(Run(milliseconds(200)), 1);
  // The cases build on each other: the pointer starts at (10, 10) from the click, and each row
  // starts where the last one left it. The button ends before pixel 50, so (49, 49) is still on it
  // and (60, 60) is not. In the fourth row the pointer comes from (90, 99), touches the button and
  // leaves again before a pump, which still costs one frame.
  const struct {
    const char* name;
    std::vector<Point> moves;
    int frames;
  } cases[] = {
      {"within the button", {{20, 20}, {21, 21}, {49, 49}}, 0},
      {"off the button", {{60, 60}}, 1},
      {"about the empty window", {{70, 60}, {90, 99}}, 0},
      {"off and back between frames", {{20, 20}, {80, 80}}, 1},
      {"onto the button", {{30, 30}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (Point p : c.moves) driver->Move(p);
    EXPECT_EQ(Run(milliseconds(200)), c.frames);
  }
}

TEST_F(IdleTest, MovesWhileAPressIsHeldDrawFrames) {
  Run(milliseconds(5));
  driver->Press({10, 10});
  EXPECT_EQ(Run(milliseconds(50)), 1);
  // This move stays on the button, so the hover does not change; it is the held press that makes
  // it draw.
  driver->Move({20, 20});
  EXPECT_EQ(Run(milliseconds(50)), 1);
  driver->Release({20, 20});
  EXPECT_EQ(Run(milliseconds(50)), 1);
}

TEST_F(IdleTest, ARedrawThatNamesItsAreaIsPacedAndInputIsNot) {
  body = [this](Context& ctx) {
    button.Layout(ctx, [](Context&) { return Dimensions{{50, 50}}; });
    // The rectangle is what sets this request apart from the one in the fixture's body: the wait
    // is 16 ms in both, but here the count follows kAnimationInterval.
    ctx.InvalidateAt(ctx.now + milliseconds(16), {60, 60, 70, 70});
  };
  Run(milliseconds(5));
  // Dividing two durations gives a whole number with the remainder dropped, so a last, incomplete
  // interval adds no frame.
  EXPECT_EQ(Run(milliseconds(600)), milliseconds(600) / FrameCore::kAnimationInterval);
  driver->Click({10, 10});
  // One millisecond is a single pump, so the click cannot have waited for the next paced frame.
  EXPECT_EQ(Run(milliseconds(1)), 1) << "input draws at once";
}

TEST_F(IdleTest, ARedrawFromAnotherThreadWakesTheLoop) {
  Run(milliseconds(5));
  // Joining first makes sure the request is in before the count starts.
  std::thread([this] { driver->RequestRedraw(); }).join();
  EXPECT_EQ(Run(milliseconds(50)), 1);
  // The task writes the value `animateUntil` already has, so the one frame comes from the submit
  // and not from an animation.
  std::thread([this] { (void)driver->Queue().Submit([this] { animateUntil = {}; }); }).join();
  EXPECT_EQ(Run(milliseconds(50)), 1);
}

TEST_F(IdleTest, AnAnimationRedrawsEvery16MsUntilItsEnd) {
  Run(milliseconds(5));
  animateUntil = driver->Steady().SteadyNow() + milliseconds(160);
  // Setting `animateUntil` draws nothing by itself, as the body reads it during a frame; this
  // request starts the chain.
  driver->RequestRedraw();
  // Frames at 0, 16, ..., 160 ms: the one at 160 ms is the last.
  EXPECT_EQ(Run(milliseconds(400)), 11);
}

}  // namespace
}  // namespace qb::toolkit

namespace qb::toolkit {
namespace {

// Textures that only count: no renderer runs headless.
class CountingTextures final : public TextureStore {
 public:
  Result<Texture> Create(const print::Image& image) override {
    // Ids start at 1, because the counter goes up before it is used.
    return Texture{++made, image.Width(), image.Height()};
  }
  std::vector<std::uint64_t> freed;
  std::uint64_t made = 0;

 protected:
  void Destroy(std::uint64_t id) override { freed.push_back(id); }
};

TEST(FrameTest, ImagesDrawWithTheirTextureAndAReleaseFromAnyThreadWaitsForTheNextFrame) {
  auto driver = testing::Headless::New({.sizeDp = {100, 100}});
  CountingTextures textures;
  driver->SetTextures(&textures);
  auto image = print::Image::New(4, 4);
  ASSERT_TRUE(image);
  Texture tex = *textures.Create(*image);
  auto drawn = driver->Frame([&](Context& ctx) { DrawImage(ctx, tex, {10, 10, 50, 30}, {0, 0, 1, 1}); });
  ASSERT_TRUE(drawn);
  ASSERT_EQ((*drawn)->items.size(), 1u);
  EXPECT_EQ((*drawn)->items[0].texture, tex.id);
  EXPECT_EQ((*drawn)->items[0].rect, (Rect{10, 10, 50, 30}));

  std::thread([&] { textures.Release(tex); }).join();
  // Release has returned on the other thread, yet Destroy has not run; the next frame, even an
  // empty one, does that.
  EXPECT_TRUE(textures.freed.empty());
  ASSERT_TRUE(driver->Frame([](Context&) {}));
  EXPECT_EQ(textures.freed, std::vector<std::uint64_t>{tex.id});
}

TEST(FrameTest, KeysPressedAndReleasedBetweenFramesAreAllSeen) {
  auto driver = testing::Headless::New({.sizeDp = {100, 100}});
  std::vector<KeyEvent> keys;
  driver->Key(Key::kF5);
  driver->Key(Key::kCharacter, kCtrl | kAlt, U'[');
  driver->Key(Key::kBack, kCommand);
  ASSERT_TRUE(driver->Frame([&](Context& ctx) { keys = ctx.source.Keys(); }));
  // Three calls to Key give six events, a press followed by its release for each.
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0], (KeyEvent{Key::kF5, 0, 0, true}));
  EXPECT_EQ(keys[1], (KeyEvent{Key::kF5, 0, 0, false}));
  EXPECT_EQ(keys[2], (KeyEvent{Key::kCharacter, U'[', kCtrl | kAlt, true}));
  // The key went in with kCommand and is expected to come out with kCtrl.
  EXPECT_EQ(keys[4], (KeyEvent{Key::kBack, 0, kCtrl, true}));
  EXPECT_EQ(keys[5], (KeyEvent{Key::kBack, 0, kCtrl, false}));
  ASSERT_TRUE(driver->Frame([&](Context& ctx) { keys = ctx.Disabled().source.Keys(); }));
  EXPECT_TRUE(keys.empty());
}

// Some 300,000 vertices in one draw list: more than 16-bit indices reach.
TEST(FrameTest, AFrameOfFiveThousandRowsDraws) {
  auto driver = testing::Headless::New({.sizeDp = {800, 600}});
  constexpr int kRows = 5000;
  const auto rows = [&](Context& ctx) {
    for (int i = 0; i < kRows; ++i) {
      // Fifty rows of 12 px fill the height of 600, and a hundred columns of 8 px the width of
      // 800. The last row, 4999, lands at (792, 588), so the whole grid lies inside the window.
      const Point at{(i / 50) * 8, (i % 50) * 12};
      Fill(ctx, Rect::FromSize(at, {8, 12}), {200, 200, 200, 255});
      Place(ctx, Constraints::Loose({400, 12}), at, [&](Context& c) {
        return LayoutLabel(c, driver->theme(), {.sizeSp = 10}, "Espresso 2,50");
      });
    }
  };
  ASSERT_TRUE(driver->Frame(rows));
  auto drawn = driver->Frame(rows);
  ASSERT_TRUE(drawn);
  // One text item per row shows that no label was dropped or merged with another.
  EXPECT_EQ(std::count_if((*drawn)->items.begin(), (*drawn)->items.end(),
                          [](const DrawnItem& i) { return i.kind == DrawnItem::Kind::kText; }),
            kRows);
}

}  // namespace
}  // namespace qb::toolkit
