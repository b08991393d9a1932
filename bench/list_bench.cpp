// One headless frame of a 5,000-row list scrolled to its middle, rows of two
// heights (a rounded box with a label), beside a frame of the same rows in
// view placed one under the other without a list. Their ratio is what the
// list costs over its visible rows. Target: within 2x.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;
using toolkit::Context;
using toolkit::Dimensions;

constexpr int kRows = 5000;
constexpr toolkit::Point kView{400, 600};

struct Rows {
  std::vector<std::string> texts;

  Rows() {
    for (int i = 0; i < kRows; ++i) texts.push_back(fmt::format("Item {} — Oat flat white x2  12.50", i));
  }
  static int Height(int i) { return i % 3 == 0 ? 48 : 36; }

  Dimensions Row(Context& ctx, const toolkit::Theme& theme, int i) const {
    const toolkit::Point size{ctx.constraints.max.x, Height(i)};
    toolkit::FillRounded(ctx, toolkit::Rect::FromSize({}, {size.x, size.y - 4}), 8,
                         components::kLightPalette.SurfaceSubtle);
    toolkit::Place(ctx, toolkit::Constraints::Loose(size), {12, 8}, [&](Context& c) {
      return toolkit::LayoutLabel(c, theme, {.sizeSp = 14, .color = components::kLightPalette.TextPrimary},
                                  texts[static_cast<std::size_t>(i)]);
    });
    return {size};
  }
};

std::unique_ptr<toolkit::testing::Headless> Driver() {
  return toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
}

// The list's frame; `list` is left where the frame showed it.
auto ListFrame(const Rows& rows, toolkit::testing::Headless& driver, toolkit::List& list) {
  return [&](Context& ctx) {
    list.Layout(ctx, driver.theme(), kRows, [&](Context& c, int i) { return rows.Row(c, driver.theme(), i); });
  };
}

void BM_List(benchmark::State& state) {
  const Rows rows;
  auto driver = Driver();
  toolkit::List list;
  list.ScrollTo(kRows / 2);
  auto frame = ListFrame(rows, *driver, list);
  qb::bench::TimeFrames(state, *driver, frame);
}
BENCHMARK(BM_List)->Unit(benchmark::kMicrosecond);

void BM_VisibleRowsWithoutList(benchmark::State& state) {
  const Rows rows;
  auto driver = Driver();
  // The rows the list shows, where it shows them, with its strip kept free.
  toolkit::List list;
  list.ScrollTo(kRows / 2);
  for (int i = 0; i < 2; ++i) (void)driver->Frame(ListFrame(rows, *driver, list));
  const toolkit::ListPosition at = list.Position();
  const int width = kView.x - toolkit::Metric{}.Dp(toolkit::Scrollbar::kStripDp);
  auto frame = [&](Context& ctx) {
    toolkit::PushClip(ctx, toolkit::Rect::FromSize({}, kView));
    for (int i = at.first, y = -at.offset; i < kRows && y < kView.y; y += Rows::Height(i), ++i) {
      toolkit::Place(ctx, toolkit::Constraints::Loose({width, kView.y}), {0, y},
                     [&](Context& c) { return rows.Row(c, driver->theme(), i); });
    }
    toolkit::PopClip(ctx);
  };
  qb::bench::TimeFrames(state, *driver, frame);
}
BENCHMARK(BM_VisibleRowsWithoutList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv, {"BM_List", "BM_VisibleRowsWithoutList", "list / visible rows"});
}
