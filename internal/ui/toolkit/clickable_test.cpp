/*
 * Checks how input reaches clickables, scrollable areas and a modal area that overlap. Input is
 * routed by the areas of the frame drawn before it, so the tests draw once, send input through the
 * driver, and draw again to let the owners collect it. The fixture adds up clicks over all frames
 * of a test, so its expected counts are totals.
 */
#include "internal/ui/toolkit/clickable.h"

#include <gtest/gtest.h>

#include "internal/ui/toolkit/layout/layout.h"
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
      // A disabled copy of the context goes to every call below, so asking for clicks and laying
      // out see the same state.
      Context c = disabled ? ctx.Disabled() : ctx;
      underClicks += under.Clicks(c);
      overClicks += over.Clicks(c);
      under.Layout(c, SizedBox(100, 100), {.description = "under"});
      // Recording the second clickable lets the same drawing be called in place or deferred to a
      // later layer.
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

  // The first point lies in both squares and must reach only the upper one. The second, at 10,
  // lies outside 50..150 and reaches the lower one.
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
  // The point is outside the first square but inside both the deferred one and the 200 x 200 one
  // laid out after it. Without the deferral the later one would take the click.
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
  // Released outside both squares, yet the clickable that was pressed must still hear of it, or it
  // would stay pressed. It records a cancelled press and no click.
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
  // Sent in the same frame as the Tab, so focus has to move as keys are handled and not at the
  // next frame: Enter must click the newly focused one.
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

// Two scrollable areas, the inner one over a button that lies over the
// outer one, and a dialog's modal area over the corner.
TEST(WheelRoutingTest, TheWheelGoesToTheTopmostScrollableAreaUnderThePointerOrNowhere) {
  auto driver = testing::Headless::New({.sizeDp = {200, 200}});
  Clickable button;
  // Only the addresses matter, as tags; the values are never read.
  const int outer = 0, inner = 0, dialog = 0;
  std::vector<std::pair<Tag, WheelMove>> wheels;
  int clicks = 0;
  const auto frame = [&] {
    auto drawn = driver->Frame([&](Context& ctx) {
      // Asks all three owners, so a wheel move that went astray shows up under the wrong tag.
      for (Tag owner : {Tag{&outer}, Tag{&inner}, Tag{&dialog}}) {
        for (const InputEvent& e : ctx.source.Events(owner)) {
          if (e.kind == InputEvent::Kind::kWheel) wheels.emplace_back(owner, e.wheel);
        }
      }
      clicks += button.Clicks(ctx);
      AddScrollArea(ctx, &outer, {0, 0, 150, 150});
      button.Layout(ctx, SizedBox(100, 100));
      AddScrollArea(ctx, &inner, {50, 50, 150, 150});
      AddModalArea(ctx, &dialog, {120, 120, 200, 200});
    });
    ASSERT_TRUE(drawn);
  };
  frame();
  // At {130, 130} all three areas overlap, and the modal one on top keeps the wheel from both
  // scrollable ones without receiving a move itself. At {140, 20} the point is past the button's
  // 100 pixels but still within the outer area's 150.
  const struct {
    const char* name;
    Point at;
    Tag owner;  // null: nowhere
  } cases[] = {
      {"over the button, on the outer area", {10, 10}, &outer},
      {"on the inner area over the button", {75, 75}, &inner},
      {"on the outer area alone", {140, 20}, &outer},
      {"over no scrollable area", {180, 20}, nullptr},
      {"on the dialog over both areas", {130, 130}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wheels.clear();
    driver->Wheel(c.at, {0.5f, -2});
    frame();
    if (c.owner == nullptr) {
      EXPECT_TRUE(wheels.empty());
      continue;
    }
    // Exactly one, so a move taken by the inner area is not passed on to the outer one as well.
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].first, c.owner);
    EXPECT_EQ(wheels[0].second, (WheelMove{0.5f, -2}));
  }
  // Presses pass through scrollable areas to what lies beneath.
  driver->Click({75, 75});
  frame();
  // The count covers the whole test, so it also shows that no wheel move was taken for a click.
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace qb::toolkit
