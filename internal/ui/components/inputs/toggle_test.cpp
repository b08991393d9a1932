/*
 * Checks the switch through the shapes, input areas and clicks that KitFrame records. Each test
 * draws a Toggle at density 1, where dp and pixels are equal, and compares positions relative to
 * KitFrame::kAt. A click shows its effect only after another frame, so the tests draw between a
 * click and its check.
 */
#include "internal/ui/components/inputs/toggle.h"

#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::DrawnItem;
using toolkit::Point;
using toolkit::Rect;
using Kind = DrawnItem::Kind;
using testing::KitFrame;

TEST(ToggleTest, OnlyTheSwitchFlipsItAndTheChangeLastsOneLayout) {
  KitFrame f(1);
  Toggle t;
  t.Label = "Sounds";
  auto frame = [&] { return f.Frame([&](Context& c) { return t.Layout(c, f.theme()); }); };
  const toolkit::Dimensions d = frame();
  const Rect track = f.Of(Kind::kRoundedFill).at(0).rect;
  EXPECT_EQ(track.Size(), (Point{44, 24}));
  // The switch ends the row, so its right edge gives the width that Layout returned.
  EXPECT_EQ(track.x1, KitFrame::kAt.x + d.size.x);
  // The tap area is the track alone and leaves out the caption.
  EXPECT_EQ(f.Driver().Record().areas.at(0).rect, track);
  EXPECT_EQ(track.x0 - f.Of(Kind::kText).at(0).rect.x1, 12);

  // The caption does not click.
  f.Driver().Click({KitFrame::kAt.x + 2, track.y0 + 12});
  frame();
  EXPECT_FALSE(t.Value);
  EXPECT_FALSE(t.Changed());

  // The corner pixel lies outside the rounded track but inside its rectangle, and it still has to
  // flip the switch.
  f.Driver().Click({track.x0 + 1, track.y0 + 1});
  frame();
  EXPECT_TRUE(t.Value);
  EXPECT_TRUE(t.Changed());
  // No click in between, so this layout only clears the flag.
  frame();
  EXPECT_FALSE(t.Changed());
  // Assigned by the owner: shown, not reported.
  t.Value = false;
  frame();
  EXPECT_FALSE(t.Changed());
}

TEST(ToggleTest, TheSwitchTellsItsDescription) {
  KitFrame f(1);
  Toggle t;
  t.Description = "scale enabled";
  f.Frame([&](Context& c) { return t.Layout(c, f.theme()); });
  EXPECT_EQ(f.Driver().Record().areas.at(0).description, "scale enabled");
}

TEST(ToggleTest, TrackAndKnobColoursAndPositions) {
  struct Case {
    bool dark;
    bool on;
    toolkit::Color track;
    // Distance from the track's left edge: 2 when off, 44 - 2 - 20 = 22 when on.
    int knobX;
  };
  for (Case c : {Case{false, false, toolkit::Rgb(0xB4AFC4), 2}, Case{true, false, toolkit::Rgb(0x2E2A3C), 2},
                 Case{false, true, BrandPrimary, 22}, Case{true, true, BrandPrimary, 22}}) {
    KitFrame f(1, c.dark);
    Toggle t;
    t.Value = c.on;
    f.Frame([&](Context& ctx) { return t.Layout(ctx, f.theme()); });
    const auto fills = f.Of(Kind::kRoundedFill);
    // Drawn in the order track, shadow, knob, which the indexes below depend on.
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].color, c.track);
    EXPECT_EQ(fills[0].radius, 12);
    EXPECT_EQ(fills[1].color, toolkit::Rgba(0x000000, 26));
    // One pixel below the knob, which itself starts at 2.
    EXPECT_EQ(fills[1].rect, Rect::FromSize({KitFrame::kAt.x + c.knobX, KitFrame::kAt.y + 3}, {20, 20}));
    EXPECT_EQ(fills[2].color, OnAccent);
    EXPECT_EQ(fills[2].rect, Rect::FromSize({KitFrame::kAt.x + c.knobX, KitFrame::kAt.y + 2}, {20, 20}));
  }
}

}  // namespace
}  // namespace qb::components
