/*
 * Checks the loading indicators by setting the wall clock or passing a phase, then reading the
 * strokes, fills and redraw requests recorded for the frame. The spinner test first moves the
 * clock to the start of a turn, so the arc's position is known exactly. The skeleton test checks
 * single rows at chosen phases first and then a whole list built from them.
 */
#include "internal/ui/components/feedback/loading.h"

#include <gtest/gtest.h>

#include <chrono>

#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"

namespace qb::components {
namespace {

using std::chrono::milliseconds;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using Kind = toolkit::DrawnItem::Kind;
using testing::KitFrame;

// Moves the wall clock to a whole number of spinner turns since the epoch.
void ToWholeTurn(KitFrame& f) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(f.Driver().Wall().Now().time_since_epoch()).count();
  // A clock already at a whole turn moves on by a full 900 ms, which leaves the phase at 0 as
  // well.
  f.Driver().Wall().Advance(std::chrono::nanoseconds(900'000'000 - ns % 900'000'000));
}

TEST(SpinnerTest, TurnsWithTheWallClockOverAFaintRing) {
  KitFrame f(1);
  ToWholeTurn(f);
  auto spin = [&] { return f.Frame([&](Context& c) { return Spinner(c, f.theme(), 16, BrandPrimary); }); };
  Dimensions d = spin();
  EXPECT_EQ(d.size, (Point{16, 16}));
  auto strokes = f.Of(Kind::kStroke);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].color, Rgba(0x8B5CF6, 51));
  EXPECT_EQ(strokes[0].width, 2);
  EXPECT_EQ(strokes[1].color, BrandPrimary);
  // Radius 7 around (8, 8): the ring spans 1..15, the arc starts pointing right.
  EXPECT_EQ(strokes[0].rect, (toolkit::Rect{11, 11, 25, 25}));
  // Recorded positions include the frame's origin, 10 px in: the ring's 1..15 becomes 11..25, and
  // its centre 18.
  EXPECT_EQ(strokes[1].rect.x1, 25);
  EXPECT_EQ(strokes[1].rect.y0, 18) << "the first quarter runs from the right downwards";
  // The redraw is due on the steady clock, although the phase comes from the wall clock.
  EXPECT_EQ(f.Driver().Record().redraws, (std::vector{f.Driver().Steady().SteadyNow() + milliseconds(16)}));

  // 450 ms is half of the 900 ms turn, so the arc now runs from the left up to the top.
  f.Driver().Wall().Advance(milliseconds(450));
  spin();
  const auto half = f.Of(Kind::kStroke).at(1).rect;
  EXPECT_EQ(half.x0, 11) << "half a turn later it starts pointing left";
  EXPECT_EQ(half.y1, 18);

  // 0.3 dp rounds to 0 px at density 1, so nothing is drawn and no redraw is requested.
  EXPECT_EQ(f.Frame([&](Context& c) { return Spinner(c, f.theme(), 0.3f, BrandPrimary); }).size, (Point{}));
  EXPECT_TRUE(f.Items().empty());
  EXPECT_TRUE(f.Driver().Record().redraws.empty());
}

TEST(SkeletonTest, RowsLagEachOtherAndSpanTheWidth) {
  KitFrame f(1);
  struct Case {
    int index;
    float phase;
    int rows;
    // Row 2 of 3 at phase 0.1 is at 0.1 - 2/9, wrapped to 0.878; t is 0.244, and 6.8 cut to 6 plus
    // 24 gives 30.
    std::uint8_t alpha;
  } cases[] = {{0, 0.1f, 3, 29}, {1, 0.1f, 3, 24}, {2, 0.1f, 3, 30}, {0, 0.5f, 1, 52}, {0, 0, 1, 24}};
  for (const Case& c : cases) {
    Dimensions d = f.Frame([&](Context& ctx) { return skeletonRow(ctx, f.theme(), c.index, c.phase, c.rows); },
                           Point{300, 200});
    auto bars = f.Of(Kind::kRoundedFill);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].color, MulAlpha(kLightPalette.TextSecondary, c.alpha)) << c.index << " " << c.phase;
    // 34% and 62% of the 300 px offered are 102 and 186.
    EXPECT_EQ(bars[0].rect.Size(), (Point{102, 14}));
    EXPECT_EQ(bars[1].rect.Size(), (Point{186, 10}));
    EXPECT_EQ(bars[1].rect.y0, bars[0].rect.y1 + 8);
    // The height is 14 + 8 + 10, and the width is the whole offer, not that of the longer bar.
    EXPECT_EQ(d.size, (Point{300, 32}));
  }
  for (int rows : {0, -1}) {
    EXPECT_EQ(f.Frame([&](Context& c) { return SkeletonList(c, f.theme(), rows); }).size, (Point{}));
    EXPECT_TRUE(f.Driver().Record().redraws.empty());
  }
  Dimensions list = f.Frame([&](Context& c) { return SkeletonList(c, f.theme(), 3); }, Point{300, 400});
  EXPECT_EQ(list.size, (Point{300, 3 * 42}));
  // A row draws two bars, so item 2 is the first bar of the second row.
  EXPECT_EQ(f.Of(Kind::kRoundedFill).at(2).rect.y0, KitFrame::kAt.y + 42);
  // One request covers the whole list, however many rows it has.
  EXPECT_EQ(f.Driver().Record().redraws.size(), 1u);
}

TEST(LoadingRowTest, ASmallSpinnerBeforeTheMessage) {
  KitFrame f(2);
  f.Frame([&](Context& c) { return LoadingRow(c, f.theme(), "Loading orders"); });
  const auto text = f.Of(Kind::kText).at(0);
  EXPECT_EQ(text.color, kLightPalette.TextSecondary);
  EXPECT_EQ(text.font.px, 28);
  // At density 2 the 16 dp spinner takes 32 px and the 10 dp gap 20.
  EXPECT_EQ(text.rect.x0, KitFrame::kAt.x + 32 + 20);
  EXPECT_EQ(f.Of(Kind::kStroke).size(), 2u);
}

}  // namespace
}  // namespace qb::components
