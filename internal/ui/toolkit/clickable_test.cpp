#include "internal/ui/toolkit/clickable.h"

#include <gtest/gtest.h>

#include "internal/ui/toolkit/layout.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit {
namespace {

auto SizedBox(int w, int h) {
  return [=](Context&) { return Dimensions{{w, h}}; };
}

class RoutingTest : public ::testing::Test {
 protected:
  // Two overlapping clickables: `under` at 0..100, `over` at 50..150 on both axes.
  void Frame(bool disabled = false, bool deferOver = false) {
    auto drawn = driver->Frame([&](Context& ctx) {
      Context c = disabled ? ctx.Disabled() : ctx;
      underClicks += under.Clicks(c);
      overClicks += over.Clicks(c);
      under.Layout(c, SizedBox(100, 100), {.description = "under"});
      std::uint32_t start = c.ops->StartRecording();
      c.ops->PushOffset({50, 50});
      over.Layout(c, SizedBox(100, 100), {.description = "over"});
      c.ops->PopOffset();
      Recording r = c.ops->StopRecording(start);
      if (deferOver) c.ops->Defer(r);
      else c.ops->Call(r);
      // Drawn after the overlap but deferred content still lies above it.
      if (deferOver) under2.Layout(c, SizedBox(200, 200));
    });
    ASSERT_TRUE(drawn);
  }
  std::unique_ptr<testing::Headless> driver = testing::Headless::New({.sizeDp = {200, 200}});
  Clickable under, over, under2;
  int underClicks = 0, overClicks = 0;
};

TEST_F(RoutingTest, APressGoesToTheTopmostAreaAndDescriptionsAreRecorded) {
  Frame();
  ASSERT_EQ(driver->Record().areas.size(), 2u);
  EXPECT_EQ(driver->Record().areas[1].description, "over");
  EXPECT_EQ(driver->Record().areas[1].rect, (Rect{50, 50, 150, 150}));
  EXPECT_EQ(driver->Record().cursorAreas.size(), 2u);

  driver->Click({75, 75});
  driver->Click({10, 10});
  Frame();
  EXPECT_EQ(overClicks, 1);
  EXPECT_EQ(underClicks, 1);
  EXPECT_EQ(over.History().size(), 1u);
  EXPECT_FALSE(over.History()[0].cancelled);
}

TEST_F(RoutingTest, ADeferredLayerTakesThePressOverTheContent) {
  Frame(false, true);
  driver->Click({120, 120});
  Frame(false, true);
  EXPECT_EQ(overClicks, 1);
}

TEST_F(RoutingTest, AReleaseOutsideCancelsAndHoverFollowsThePointer) {
  Frame();
  driver->Move({10, 10});
  Frame();
  EXPECT_TRUE(under.Hovered());
  EXPECT_FALSE(over.Hovered());
  driver->Press({10, 10});
  Frame();
  EXPECT_TRUE(under.Pressed());
  driver->Release({190, 190});
  Frame();
  EXPECT_FALSE(under.Pressed());
  EXPECT_EQ(underClicks, 0);
  ASSERT_EQ(under.History().size(), 1u);
  EXPECT_TRUE(under.History()[0].cancelled);
}

TEST_F(RoutingTest, TabMovesFocusAndEnterOrSpaceClicks) {
  Frame();
  driver->Key(Key::kTab);
  Frame();
  EXPECT_TRUE(under.Focused());
  driver->Key(Key::kTab);
  driver->Key(Key::kEnter);
  Frame();
  EXPECT_TRUE(over.Focused());
  EXPECT_EQ(overClicks, 1);
  driver->Key(Key::kTab, kShift);
  driver->Key(Key::kSpace);
  Frame();
  EXPECT_TRUE(under.Focused());
  EXPECT_EQ(underClicks, 1);
}

TEST_F(RoutingTest, ADisabledContextRoutesNothing) {
  Frame(true);
  driver->Move({75, 75});
  driver->Click({75, 75});
  driver->Key(Key::kTab);
  driver->Key(Key::kEnter);
  Frame(true);
  EXPECT_EQ(overClicks + underClicks, 0);
  EXPECT_FALSE(over.Hovered());
  EXPECT_FALSE(over.Focused());
  EXPECT_FALSE(over.Pressed());
}

}  // namespace
}  // namespace qb::toolkit
