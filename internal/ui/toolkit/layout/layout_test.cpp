/*
 * Checks the layouts by what they draw: each fixture test lays out a small tree in a headless 400
 * x 300 dp window and compares the rectangles, clips and input areas recorded for the frame with
 * pixel values worked out by hand. Box stands in for real content, as its filled rectangle shows
 * both the place and the size it was given. Items are compared by index, so the expectations also
 * pin the drawing order. The metric test needs no window and checks the conversion from dp to
 * pixels alone.
 */
#include "internal/ui/toolkit/layout/layout.h"

#include <gtest/gtest.h>

#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit {
namespace {

// A box of a fixed size that fills itself, so the record shows where it went.
auto Box(int w, int h, Color c = {1, 2, 3, 255}) {
  // Captured by copy, because the widget runs after Box has returned. Constraining the size lets a
  // box that asks for 1000 px show the share it was allowed.
  return [=](Context& ctx) {
    Point size = ctx.constraints.Constrain({w, h});
    Fill(ctx, Rect::FromSize({}, size), c);
    return Dimensions{size};
  };
}

class LayoutTest : public ::testing::Test {
 protected:
  // Read the record before drawing another frame. The check is an EXPECT because gtest's ASSERT
  // macros need a function that returns void.
  const DrawRecord& Draw(FrameLayout layout) {
    auto r = driver->Frame(layout);
    EXPECT_TRUE(r);
    return driver->Record();
  }
  std::unique_ptr<testing::Headless> driver = testing::Headless::New({.sizeDp = {400, 300}});
};

TEST(MetricTest, HalvesRoundAwayFromZeroAndZeroDensityCountsAsOne) {
  // The halves tell the rounding rules apart: 1.5 x 3 = 4.5 must give 5, where rounding to even
  // would give 4, and -0.5 must give -1, not 0.
  struct Case {
    float density;
    float dp;
    int px;
  } cases[] = {{1.5f, 1, 2}, {1.5f, 3, 5}, {2, 0.25f, 1}, {1, -0.5f, -1}, {0, 7, 7}, {1.25f, 2, 3}, {2.5f, 1, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ((Metric{c.density, c.density}.Dp(c.dp)), c.px) << c.density << " x " << c.dp;
  }
}

TEST_F(LayoutTest, FlexRowGivesRigidChildrenTheirSizeAndSharesTheRestByWeight) {
  Dimensions row;
  const DrawRecord& rec = Draw([&](Context& ctx) {
    ctx.constraints = Constraints::Loose({400, 300});
    row = Flex{.axis = Axis::kHorizontal, .alignment = Alignment::kMiddle}.Layout(
        ctx, {Rigid(Box(50, 20)), Flexed(1, Box(1000, 10)), Flexed(3, Box(1000, 40))});
  });
  // The tallest child sets the height of 40, in which the others are centred: (40 - 20) / 2 = 10
  // and (40 - 10) / 2 = 15.
  EXPECT_EQ(row.size, (Point{400, 40}));
  ASSERT_EQ(rec.items.size(), 3u);
  EXPECT_EQ(rec.items[0].rect, (Rect{0, 10, 50, 30}));
  EXPECT_EQ(rec.items[1].rect, (Rect{50, 15, 138, 25}));  // 350 / 4 = 87.5 rounds to 88
  // The last weighted child takes the remaining 350 - 88 = 262 px and so ends exactly at 400.
  EXPECT_EQ(rec.items[2].rect, (Rect{138, 0, 400, 40}));
}

// A row with a minimum height: children in the middle or at the end keep
// their own height and are placed in it; at the start they are stretched.
TEST_F(LayoutTest, FlexRowPlacesChildrenWithinItsMinimumCrossSize) {
  struct Case {
    Alignment alignment;
    Rect child;
  } cases[] = {{Alignment::kMiddle, {0, 14, 20, 34}}, {Alignment::kEnd, {0, 28, 20, 48}},
               {Alignment::kStart, {0, 0, 20, 48}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alignment));
    Dimensions row;
    const DrawRecord& rec = Draw([&](Context& ctx) {
      // The minimum height of 48 exceeds the child's 20, leaving 28 px: 14 above it in the middle,
      // all 28 at the end.
      ctx.constraints = {{0, 48}, {400, 300}};
      row = Flex{.alignment = c.alignment}.Layout(ctx, {Flexed(1, Box(20, 20))});
    });
    EXPECT_EQ(row.size.y, 48);
    ASSERT_EQ(rec.items.size(), 1u);
    // Only the vertical edges are compared; the lone weighted child is as wide as the whole row,
    // not the 20 px in the table.
    EXPECT_EQ(rec.items[0].rect.y0, c.child.y0);
    EXPECT_EQ(rec.items[0].rect.y1, c.child.y1);
  }
}

TEST_F(LayoutTest, FlexColumnSpacingAndEndAlignment) {
  const DrawRecord& rec = Draw([&](Context& ctx) {
    // The minimum height of 100 is what gives kBetween something to spread: 100 - 20 = 80 px
    // between the two boxes, so the second starts at 90. The column is as wide as its widest
    // child, 40, and the narrower one is moved right by 20.
    ctx.constraints = {{0, 100}, {100, 100}};
    Flex{.axis = Axis::kVertical, .spacing = Spacing::kBetween, .alignment = Alignment::kEnd}.Layout(
        ctx, {Rigid(Box(20, 10)), Rigid(Box(40, 10))});
  });
  ASSERT_EQ(rec.items.size(), 2u);
  EXPECT_EQ(rec.items[0].rect, (Rect{20, 0, 40, 10}));
  EXPECT_EQ(rec.items[1].rect, (Rect{0, 90, 40, 100}));
}

TEST_F(LayoutTest, StackSizesToStackedChildrenAndExpandsTheOthers) {
  Dimensions d;
  const DrawRecord& rec = Draw([&](Context& ctx) {
    ctx.constraints = Constraints::Loose({400, 300});
    // The expanded box asks for nothing and is listed first, so it gets its 60 x 50 only if the
    // stacked ones are measured before it. Width and height come from different children.
    d = Stack{.alignment = Direction::kSE}.Layout(ctx, {Expanded(Box(0, 0)), Stacked(Box(60, 30)), Stacked(Box(20, 50))});
  });
  EXPECT_EQ(d.size, (Point{60, 50}));
  ASSERT_EQ(rec.items.size(), 3u);
  EXPECT_EQ(rec.items[0].rect, (Rect{0, 0, 60, 50}));
  EXPECT_EQ(rec.items[1].rect, (Rect{0, 20, 60, 50}));
  EXPECT_EQ(rec.items[2].rect, (Rect{40, 0, 60, 50}));
}

TEST_F(LayoutTest, CenterAndInsetInDp) {
  driver->SetDensity(1.5f);
  const DrawRecord& rec = Draw([&](Context& ctx) {
    // 600 x 450 px; the inset of 3 dp is 4.5 px, rounded to 5.
    Center(ctx, [&](Context& c) { return Inset::Uniform(3).Layout(c, Box(10, 10)); });
  });
  ASSERT_EQ(rec.items.size(), 1u);
  EXPECT_EQ(rec.items[0].rect, (Rect{295, 220, 305, 230}));
}

TEST_F(LayoutTest, DeferredRecordingsDrawAboveAtTheirOffset) {
  const DrawRecord& rec = Draw([&](Context& ctx) {
    Inset{.top = 10, .left = 20}.Layout(ctx, [&](Context& c) {
      std::uint32_t start = c.ops->StartRecording();
      Fill(c, {0, 0, 5, 5}, {9, 9, 9, 255});
      // Recorded before the large fill but expected after it, and still shifted by the inset of
      // {20, 10} that was in force here.
      c.ops->Defer(c.ops->StopRecording(start));
      Fill(c, {0, 0, 100, 100}, {1, 1, 1, 255});
      return Dimensions{{100, 100}};
    });
  });
  ASSERT_EQ(rec.items.size(), 2u);
  EXPECT_FALSE(rec.items[0].deferred);
  EXPECT_TRUE(rec.items[1].deferred);
  EXPECT_EQ(rec.items[1].rect, (Rect{20, 10, 25, 15}));
}

TEST_F(LayoutTest, ClipsCutShapesAndInputAreas) {
  // Only its address matters, as the tag of the input area.
  int owner = 0;
  const DrawRecord& rec = Draw([&](Context& ctx) {
    Inset{.top = 10, .left = 10}.Layout(ctx, [&](Context& c) {
      PushClip(c, {0, 0, 50, 50}, 8);
      FillRounded(c, {20, 20, 100, 100}, 4, {1, 1, 1, 255});
      AddInputArea(c, &owner, {20, 20, 100, 100});
      PopClip(c);
      Fill(c, {0, 0, 200, 200}, {2, 2, 2, 255});
      return Dimensions{{50, 50}};
    });
  });
  ASSERT_EQ(rec.items.size(), 2u);
  // A shape keeps its full rectangle and carries the clip beside it, whereas an input area is
  // itself cut to the clip, as checked below. The fill after PopClip has the whole window as its
  // clip again.
  EXPECT_EQ(rec.items[0].rect, (Rect{30, 30, 110, 110}));
  EXPECT_EQ(rec.items[0].clip, (Rect{10, 10, 60, 60}));
  EXPECT_EQ(rec.items[1].clip, (Rect{0, 0, 400, 300}));
  ASSERT_EQ(rec.areas.size(), 1u);
  EXPECT_EQ(rec.areas[0].rect, (Rect{30, 30, 60, 60}));
}

}  // namespace
}  // namespace qb::toolkit
