/*
 * Counts the frames a window without a screen draws at rest, after input, after requests from
 * other threads and during an animation. The fixture pumps the loop while moving the clock by
 * hand, so the counts don't depend on real time.
 */
#include "internal/ui/toolkit/frame.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit {
namespace {

using std::chrono::milliseconds;

class IdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creation can fail; the assertion ends the set-up before the result is dereferenced.
    auto h = testing::Headless::New({.sizeDp = {100, 100}});
    ASSERT_TRUE(h);
    driver = std::move(*h);
  }
  // Pumps the loop over `span` in steps of 1 ms; the frames it drew.
  int Run(milliseconds span) {
    int before = driver->Frames();
    for (auto t = milliseconds(0); t < span; t += milliseconds(1)) {
      // Pumping before advancing means a span of 50 ms covers offsets 0 to 49.
      auto drew = driver->Pump([this](Context& ctx) { body(ctx); });
      EXPECT_TRUE(drew);
      driver->Steady().Advance(milliseconds(1));
    }
    return driver->Frames() - before;
  }
  std::unique_ptr<testing::Headless> driver;
  Clickable button;
  clock::SteadyTime animateUntil{};
  std::function<void(Context&)> body = [this](Context& ctx) {
    button.Layout(ctx, [](Context&) { return Dimensions{{50, 50}}; });
    // A frame at exactly `animateUntil` asks for nothing more, which ends the animation.
    if (ctx.now < animateUntil) ctx.InvalidateAt(ctx.now + milliseconds(16));
  };
};

TEST_F(IdleTest, AWindowAtRestDrawsNothingAndInputDrawsOnlyTheSettlingFrame) {
  Run(milliseconds(5));  // the first frame, and fonts baked for it
  EXPECT_EQ(Run(milliseconds(200)), 0);
  driver->Click({10, 10});
  EXPECT_EQ(Run(milliseconds(200)), 1);
  driver->Move({20, 20});
  driver->Move({21, 21});
  // Both moves are queued before the first pump, so they share one frame.
  EXPECT_EQ(Run(milliseconds(200)), 1);
}

TEST_F(IdleTest, ARedrawFromAnotherThreadWakesTheLoop) {
  Run(milliseconds(5));
  std::thread([this] { driver->RequestRedraw(); }).join();
  EXPECT_EQ(Run(milliseconds(50)), 1);
  // The task changes nothing, so the frame comes from the submit alone.
  std::thread([this] { (void)driver->Queue().Submit([this] { animateUntil = {}; }); }).join();
  EXPECT_EQ(Run(milliseconds(50)), 1);
}

TEST_F(IdleTest, AnAnimationRedrawsEvery16MsUntilItsEnd) {
  Run(milliseconds(5));
  animateUntil = driver->Steady().SteadyNow() + milliseconds(160);
  // The body sees the new end time only inside a frame, so a first one has to be requested.
  driver->RequestRedraw();
  // Frames at 0, 16, ..., 160 ms: the one at 160 ms is the last.
  EXPECT_EQ(Run(milliseconds(400)), 11);
}

}  // namespace
}  // namespace qb::toolkit
