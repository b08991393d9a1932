/*
 * Drives tweens through frames of a headless window and compares the drawn value and the redraw it
 * asks for with numbers worked out from the cubic ease-out curve. The fixture owns the clock:
 * Advance moves time, Frame draws once at the time reached, and a test alternates the two to
 * sample a run. The last test checks colour mixing and alpha scaling, which need no window.
 */
#include "internal/ui/components/motion.h"

#include <gtest/gtest.h>

#include "internal/testsupport/testsupport.h"
#include "internal/ui/components/color.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::components {
namespace {

using std::chrono::milliseconds;
using toolkit::Color;

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A reduced-motion setting left in the machine's environment would make tweens jump to their
    // targets and fail the timing tests.
    env.Unset("QUARN_BRENK_REDUCED_MOTION");
    driver = toolkit::testing::Headless::New({.sizeDp = {10, 10}});
  }
  // One frame that asks the tween for `target`; the value and whether the
  // frame asked for a redraw 16 ms on.
  std::pair<float, bool> Frame(Tween& tween, float target, milliseconds d = milliseconds(160)) {
    // -1 is a value that no run here passes through, so a frame that never reached the tween
    // cannot look like a correct result.
    float v = -1;
    auto drawn = driver->Frame([&](toolkit::Context& ctx) { v = tween.Value(ctx, target, d); });
    EXPECT_TRUE(drawn);
    const auto& redraws = driver->Record().redraws;
    bool asked = !redraws.empty() && redraws.front() == driver->Steady().SteadyNow() + milliseconds(16);
    return {v, asked};
  }
  void Advance(int ms) { driver->Steady().Advance(milliseconds(ms)); }

  testsupport::ScopedEnv env;
  std::unique_ptr<toolkit::testing::Headless> driver;
};

TEST_F(MotionTest, AFreshTweenEasesOutFromZeroAndStopsExactlyAtItsTarget) {
  Tween t;
  EXPECT_EQ(Frame(t, 1), std::make_pair(0.0f, true));
  Advance(80);
  // Half of 160 ms has passed, so the eased value is 1 - (1 - 0.5)^3 = 0.875.
  auto [mid, moving] = Frame(t, 1);
  EXPECT_FLOAT_EQ(mid, 0.875f);
  EXPECT_TRUE(moving);
  Advance(80);
  EXPECT_EQ(Frame(t, 1), std::make_pair(1.0f, false));
  Advance(16);
  EXPECT_EQ(Frame(t, 1), std::make_pair(1.0f, false));
}

TEST_F(MotionTest, ResetRetargetAndDurations) {
  Tween rested;
  rested.Reset(1);
  EXPECT_EQ(Frame(rested, 1), std::make_pair(1.0f, false));

  Tween fromZero;
  fromZero.Reset(0);
  EXPECT_EQ(Frame(fromZero, 1), std::make_pair(0.0f, true));
  Advance(80);
  EXPECT_FLOAT_EQ(Frame(fromZero, 1).first, 0.875f);
  // A new target mid-run starts a full-length run from the value reached.
  EXPECT_FLOAT_EQ(Frame(fromZero, 0).first, 0.875f);
  EXPECT_FLOAT_EQ(fromZero.start, 0.875f);
  Advance(80);
  // The run back goes from 0.875 to 0, and at half time 0.125 of the distance is left: 0.109375.
  EXPECT_FLOAT_EQ(Frame(fromZero, 0).first, 0.875f * 0.125f);
  Advance(80);
  EXPECT_EQ(Frame(fromZero, 0), std::make_pair(0.0f, false));

  // A zero or negative duration has no run to divide by, so the first frame is already at the
  // target and asks for no redraw.
  for (int d : {0, -5}) {
    Tween instant;
    EXPECT_EQ(Frame(instant, 1, milliseconds(d)), std::make_pair(1.0f, false)) << d;
  }
}

TEST_F(MotionTest, ReducedMotionSpellingsAreReadOnEveryCall) {
  struct Case {
    const char* value;
    bool reduced;
  } cases[] = {{" TRUE ", true}, {"Yes", true}, {"1", true}, {"on", true},  {"y", false},
               {"enabled", false}, {"2", false}, {"", false}, {"\tOn\n", true}};
  for (const Case& c : cases) {
    env.Set("QUARN_BRENK_REDUCED_MOTION", c.value);
    EXPECT_EQ(ReducedMotion(), c.reduced) << '"' << c.value << '"';
    Tween t;
    auto [v, moving] = Frame(t, 1);
    EXPECT_EQ(v, c.reduced ? 1.0f : 0.0f) << '"' << c.value << '"';
    EXPECT_EQ(moving, !c.reduced);
  }
}

TEST_F(MotionTest, InteractionMotionMovesHoverAndPressOnTheirOwnClocks) {
  InteractionMotion m;
  InteractionMotion::Values v{};
  auto frame = [&](bool hovered, bool pressed) {
    auto drawn = driver->Frame([&](toolkit::Context& ctx) { v = m.Update(ctx, hovered, pressed); });
    ASSERT_TRUE(drawn);
  };
  frame(true, false);
  Advance(80);
  frame(true, false);
  EXPECT_FLOAT_EQ(v.hover, 0.875f);
  EXPECT_EQ(v.press, 0.0f);
  // Press starts here, 80 ms after hover. At the next sample hover has run 170 ms and press 90 ms,
  // so both being at 1 shows that press has the shorter run.
  frame(true, true);
  Advance(90);
  frame(true, true);
  EXPECT_EQ(v.press, 1.0f);
  EXPECT_EQ(v.hover, 1.0f);
}

TEST_F(MotionTest, AMovingTweenRedrawsEvery16MsUntilItsEndThenTheWindowRests) {
  Tween t;
  auto layout = [&](toolkit::Context& ctx) { t.Value(ctx, 1, milliseconds(160)); };
  ASSERT_TRUE(driver->Pump(layout));
  const int first = driver->Frames();
  // 400 ms leaves room for 25 frames at 16 ms intervals, so a tween that kept asking after its end
  // would exceed the count of 10.
  for (int ms = 1; ms <= 400; ++ms) {
    Advance(1);
    ASSERT_TRUE(driver->Pump(layout));
  }
  // Frames at 16, 32, ... 160 ms after the first: the one at 160 ms ends the run.
  EXPECT_EQ(driver->Frames() - first, 10);
  EXPECT_EQ(t.value, 1.0f);
  EXPECT_FALSE(driver->NextFrame().has_value());
}

TEST(ColorTest, MixColorAndMulAlpha) {
  Color black{0, 0, 0, 255}, white{255, 255, 255, 255};
  EXPECT_EQ(MixColor(black, white, 0.5f), (Color{127, 127, 127, 255}));
  EXPECT_EQ(MixColor(black, white, 2), white);
  EXPECT_EQ(MixColor(black, white, -1), black);
  // Channels are truncated, not rounded: red is 10 + 10 x 0.25 = 12.5, giving 12, and alpha is
  // 63.75, giving 63.
  EXPECT_EQ(MixColor({10, 200, 30, 0}, {20, 100, 30, 255}, 0.25f), (Color{12, 175, 30, 63}));
  struct Case {
    std::uint8_t alpha, by, want;
  } cases[] = {{255, 10, 10}, {128, 13, 6}, {255, 77, 77}, {128, 77, 38}, {0, 255, 0}, {255, 255, 255}};
  for (const Case& c : cases) {
    Color got = MulAlpha({1, 2, 3, c.alpha}, c.by);
    EXPECT_EQ(got, (Color{1, 2, 3, c.want})) << int(c.alpha) << " x " << int(c.by);
  }
}

}  // namespace
}  // namespace qb::components
