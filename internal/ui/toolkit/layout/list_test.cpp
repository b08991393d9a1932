/*
 * Drives a List through a headless window and checks which rows it lays out, where they are drawn
 * and where its position ends up. A test sets the fixture's count, size, axis and length, then
 * calls Frame(), which runs Body() with the values of that moment. The body notes each row's index
 * in laid while the driver records what is painted. Rows() and Indicator() read that record, so
 * they describe the last frame drawn, not fields changed since. Input and ScrollTo() show there
 * only after another frame.
 */
#include "internal/ui/toolkit/layout/list.h"

#include <gtest/gtest.h>

#include <functional>

#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit {
namespace {

using std::chrono::milliseconds;

// Nonzero and unequal, so a rect drawn without its offset, or with its axes swapped, fails the
// comparisons with Box().
constexpr Point kAt{10, 20};
constexpr Color kRow{200, 200, 200, 255};

// As 37 % 7 is 2, seven rows running take 20, 36, 52, 68, 28, 44 and 60 px, 308 in all; then the
// pattern repeats.
int Mixed(int i) { return 20 + (i * 37 % 7) * 8; }  // 20 to 68 px

// A list at kAt of `size` pixels whose rows fill their length and the
// width offered; every row laid out is noted.
class ListTest : public ::testing::Test {
 protected:
  void Frame() {
    auto drawn = driver->Frame(Body());
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  std::function<void(Context&)> Body() {
    return [this](Context& ctx) {
      laid.clear();
      Place(ctx, Constraints::Exact(size), kAt, [&](Context& c) {
        return list.Layout(c, driver->theme(), count, [&](Context& rc, int i) {
          laid.push_back(i);
          // Across the axis a row takes all it is offered, so its drawn width shows what the
          // scrollbar's strip left over.
          const Point s = AlongAxis(axis, length(i), CrossOf(axis, rc.constraints.max));
          Fill(rc, Rect::FromSize({}, s), kRow);
          return Dimensions{s};
        });
      });
    };
  }
  void Wheel(WheelMove move) {
    driver->Wheel(Mid(), move);
    Frame();
  }
  Point Mid() const { return {kAt.x + size.x / 2, kAt.y + size.y / 2}; }
  Rect Box() const { return Rect::FromSize(kAt, size); }
  std::vector<Rect> Rows() const {
    std::vector<Rect> rows;
    for (const DrawnItem& i : driver->Record().items) {
      // The indicator is a kRoundedFill, so this leaves just the rows, in the order they were laid
      // out.
      if (i.kind == DrawnItem::Kind::kFill && i.color == kRow) rows.push_back(i.rect);
    }
    return rows;
  }
  std::optional<DrawnItem> Indicator() const {
    for (const DrawnItem& i : driver->Record().items) {
      if (i.kind == DrawnItem::Kind::kRoundedFill) return i;
    }
    return std::nullopt;
  }
  // The drawn row of child `index`, when it was drawn.
  std::optional<Rect> Shown(int index) const {
    const std::vector<Rect> rows = Rows();
    // Rows are drawn from Position().first on, so rect k belongs to child first + k: with first at
    // 4996, child 5000 is rect 4.
    const int k = index - list.Position().first;
    if (k < 0 || k >= static_cast<int>(rows.size())) return std::nullopt;
    return rows[static_cast<std::size_t>(k)];
  }
  int LastShown() const { return list.Position().first + static_cast<int>(Rows().size()) - 1; }
  // Pixels of the content before the list's start, from the position.
  int Scrolled() const {
    // Position {1, 28} gives 28 + 20 = 48 with Mixed. The sum uses the current `length`, so it
    // holds only for a position reached with those same lengths.
    int before = list.Position().offset;
    for (int i = 0; i < list.Position().first; ++i) before += length(i);
    return before;
  }
  int MainEnd(Rect r) const { return axis == Axis::kVertical ? r.y1 : r.x1; }
  int MainStart(Rect r) const { return axis == Axis::kVertical ? r.y0 : r.x0; }

  std::unique_ptr<testing::Headless> driver = testing::Headless::New({.sizeDp = {400, 400}});
  List list;
  Axis axis = Axis::kVertical;
  int count = 100;
  Point size{200, 200};
  std::function<int(int)> length = Mixed;
  std::vector<int> laid;
};

TEST_F(ListTest, TenThousandRowsOfMixedHeightsLayOutOnlyTheRowsInView) {
  count = 10'000;
  const auto expectOnlyRowsInView = [&] {
    const std::vector<Rect> rows = Rows();
    // A failed ASSERT leaves only this lambda, which is enough to keep rows[k] below within
    // bounds.
    ASSERT_EQ(rows.size(), laid.size());
    for (std::size_t k = 0; k < laid.size(); ++k) {
      EXPECT_EQ(laid[k], list.Position().first + static_cast<int>(k));
      EXPECT_FALSE(rows[k].Intersect(Box()).Empty()) << "row " << laid[k] << " lies out of view";
    }
    EXPECT_GE(MainEnd(rows.back()), MainEnd(Box())) << "the view is full";
  };
  Frame();
  expectOnlyRowsInView();
  EXPECT_EQ(laid.front(), 0);

  list.ScrollTo(6000);
  Frame();
  Frame();  // at rest there
  expectOnlyRowsInView();
  // No row is shorter than 20 px, so 200 px touch at most 11 of them: nine whole ones and a cut
  // one at either end.
  EXPECT_LE(laid.size(), 11u);
  EXPECT_TRUE(Shown(6000));
}

TEST_F(ListTest, TheWheelScrollsByItsStepAndStopsAtBothEnds) {
  Frame();
  Wheel({0, -3});
  EXPECT_EQ(list.Position(), ListPosition{});
  Wheel({0, 1});
  // At 1 px per dp a notch passes row 0 (20 px) and goes 28 px into row 1: position {1, 28}.
  EXPECT_EQ(Scrolled(), 48);
  EXPECT_EQ(MainStart(Rows().front()), kAt.y - list.Position().offset);
  Wheel({0, 0.5f});
  EXPECT_EQ(Scrolled(), 72) << "precise amounts scroll part of a step";

  // The second turn starts at the end already and must leave the list there.
  for (int i = 0; i < 2; ++i) {
    Wheel({0, 10'000});
    EXPECT_EQ(LastShown(), count - 1);
    EXPECT_EQ(MainEnd(Rows().back()), MainEnd(Box()));
  }
  Wheel({0, -10'000});
  EXPECT_EQ(list.Position(), ListPosition{});
  EXPECT_EQ(MainStart(Rows().front()), kAt.y);
}

TEST_F(ListTest, AShrinkingListClampsItsPosition) {
  Frame();
  Wheel({0, 10'000});
  // The last counts lie on either side of fitting: five rows take 204 px, 4 more than the view,
  // and four take 176. The list is kept between cases, so each one starts from the position the
  // longer list had.
  const struct {
    int count;
    bool fits;
  } cases[] = {{60, false}, {30, false}, {5, false}, {4, true}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    count = c.count;
    Frame();
    if (c.fits) {
      EXPECT_EQ(list.Position(), ListPosition{});
      EXPECT_FALSE(Indicator());
      // With a count of 0 there are no rows, and back() below needs at least one.
      continue;
    }
    EXPECT_EQ(LastShown(), count - 1);
    EXPECT_EQ(MainEnd(Rows().back()), MainEnd(Box()));
  }
}

TEST_F(ListTest, ScrollingToAnIndexBringsItWhollyIntoView) {
  count = 10'000;
  Frame();
  const auto expectShown = [&](int index) {
    const std::optional<Rect> row = Shown(index);
    ASSERT_TRUE(row);
    EXPECT_GE(MainStart(*row), MainStart(Box()));
    EXPECT_LE(MainEnd(*row), MainEnd(Box()));
  };
  list.ScrollTo(5000);
  Frame();
  expectShown(5000);
  // Rows 4996 to 5000 take 44 + 60 + 20 + 36 + 52 = 212 px, so the view starts 12 px into row
  // 4996.
  EXPECT_EQ(MainEnd(Rows().back()), MainEnd(Box())) << "forwards: as little as shows it, at the end";

  const ListPosition shown = list.Position();
  list.ScrollTo(shown.first + 2);
  Frame();
  EXPECT_EQ(list.Position(), shown) << "a row in view stays where it is";

  list.ScrollTo(4990);
  Frame();
  EXPECT_EQ(list.Position(), (ListPosition{4990, 0})) << "backwards: at the start";

  // An index past the end brings the last row into view.
  list.ScrollTo(count + 5);
  Frame();
  expectShown(count - 1);
}

TEST_F(ListTest, AHorizontalListScrollsAlongItsAxisWithItsBarBelow) {
  axis = Axis::kHorizontal;
  list.SetAxis(axis);
  size = {300, 60};
  count = 50;
  Frame();
  ASSERT_FALSE(Rows().empty());
  EXPECT_EQ(Rows().front().Height(), 50) << "the strip of the bar is kept out of the rows";
  Wheel({2, 0});
  EXPECT_EQ(Scrolled(), 96);
  Wheel({0, 1});
  EXPECT_EQ(Scrolled(), 144) << "a wheel that turns one way only scrolls it too";
  ASSERT_TRUE(Indicator());
  // The strip starts below the 50 px of the rows; the indicator keeps a gap of 2 px in it and is 6
  // px thick.
  EXPECT_EQ(Indicator()->rect.y0, kAt.y + 50 + 2);
  EXPECT_EQ(Indicator()->rect.y1, kAt.y + 50 + 8);
  list.ScrollTo(count - 1);
  Frame();
  EXPECT_EQ(MainEnd(Rows().back()), MainEnd(Box()));
  EXPECT_EQ(Indicator()->rect.x1, MainEnd(Box()) - 2);
}

// Rows of 10 dp in a list 100 dp wide and 200 dp high: the track runs from
// 2 to 198 dp down a strip at 90 to 100 dp across.
TEST_F(ListTest, TheIndicatorsGeometryFollowsTheViewAtEachDensity) {
  // With 100 rows a fifth of the 196 dp track is 39, so the indicator runs from 2 to 41, or from
  // 159 to 198 at the end. With 1000 rows a fiftieth would be 4 dp, and the minimum of 38 applies.
  // Twenty rows fill the 200 dp exactly, which still counts as fitting.
  const struct {
    const char* name;
    int count;
    int wheelNotches;
    Rect dp;  // relative to the list; empty: no indicator
  } cases[] = {
      {"a fifth in view, at the start", 100, 0, {92, 2, 98, 41}},
      {"a fifth in view, at the end", 100, 1000, {92, 159, 98, 198}},
      {"a fiftieth in view: the finger size", 1000, 0, {92, 2, 98, 40}},
      {"a fiftieth in view, at the end", 1000, 100'000, {92, 160, 98, 198}},
      {"all in view", 20, 0, {}},
  };
  for (float density : {1.0f, 2.0f}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " at " << density << " px/dp");
      const Metric m{density, density};
      driver->SetDensity(density);
      size = {m.Dp(100), m.Dp(200)};
      // Refers to this iteration's `m`, so it has to be set anew before the next iteration draws.
      length = [&](int) { return m.Dp(10); };
      count = c.count;
      // The same list serves every case, so the scroll of the case before is undone first.
      list.ScrollTo(0);
      Frame();
      if (c.wheelNotches != 0) Wheel({0, static_cast<float>(c.wheelNotches)});
      const std::optional<DrawnItem> indicator = Indicator();
      if (c.dp.Empty()) {
        EXPECT_FALSE(indicator);
        continue;
      }
      ASSERT_TRUE(indicator);
      const Rect want{m.Dp(static_cast<float>(c.dp.x0)), m.Dp(static_cast<float>(c.dp.y0)),
                      m.Dp(static_cast<float>(c.dp.x1)), m.Dp(static_cast<float>(c.dp.y1))};
      EXPECT_EQ(indicator->rect, want.Offset(kAt));
      EXPECT_EQ(indicator->radius, static_cast<float>(m.Dp(3)));
      EXPECT_EQ(indicator->color, (Color{0, 0, 0, 150}));
    }
  }
}

TEST_F(ListTest, DraggingTheIndicatorScrollsAndHoverBrightensIt) {
  length = [](int) { return 10; };
  size = {100, 200};
  Frame();
  ASSERT_TRUE(Indicator());
  // 196 px of track, 39 of indicator: 157 px of travel for 80 rows out of view.
  const Point grip{kAt.x + 95, kAt.y + 20};
  EXPECT_EQ(Indicator()->color.a, 150);
  driver->Move(grip);
  Frame();
  EXPECT_EQ(Indicator()->color.a, 200);
  driver->Press(grip);
  Frame();
  // 78 of the 157 px of travel move the list by about 0.397 of its 1000 px, which is close to row
  // 40.
  driver->Move(grip + Point{0, 157 / 2});
  Frame();
  EXPECT_NEAR(list.Position().first, 40, 1);
  // Both events reach the same frame; the release is at the point already moved to, so it adds no
  // distance.
  driver->Move(grip + Point{0, 157});
  driver->Release(grip + Point{0, 157});
  Frame();
  EXPECT_EQ(list.Position(), (ListPosition{80, 0}));
  EXPECT_EQ(Indicator()->rect.y1, kAt.y + 198);
}

TEST_F(ListTest, AListAtRestDrawsNoFrameOfItsOwnAndAWheelMovementAsksForOne) {
  const auto frames = [&] {
    const int before = driver->Frames();
    for (int i = 0; i < 200; ++i) {
      auto drew = driver->Pump(Body());
      EXPECT_TRUE(drew);
      driver->Steady().Advance(milliseconds(1));
    }
    return driver->Frames() - before;
  };
  frames();  // the first frame, and fonts baked for it
  // 200 pumps over 200 ms of the driver's clock must draw nothing while no input arrives.
  EXPECT_EQ(frames(), 0);
  driver->Wheel(Mid(), {0, 1});
  EXPECT_EQ(frames(), 1);
  EXPECT_EQ(Scrolled(), 48);
}

}  // namespace
}  // namespace qb::toolkit
