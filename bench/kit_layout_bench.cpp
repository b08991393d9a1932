// 300 rows of a rounded box with a label, laid out through the widget kit
// (stack, inset, label, final pass), beside the same shapes drawn straight
// into ImGui's draw list. Both run a whole headless frame; their ratio is
// what the kit's layout costs. Target: within 3x.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/testing/raw_baseline.h"

namespace {

using namespace qb;
using toolkit::Context;
using toolkit::Dimensions;

// One count drives the frame's height, the kit rows, the raw rows and the label texts, so the two
// benchmarks keep drawing the same number of shapes when it changes.
constexpr int kRows = 300;
constexpr toolkit::FontKey kFont{toolkit::FontStack::kBody, toolkit::Weight::kNormal, 14};

// The index makes each string different, so no row repeats the text of another.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < kRows; ++i) texts.push_back(fmt::format("Item {} — Oat flat white x2  12.50", i));
  return texts;
}

std::unique_ptr<toolkit::testing::Headless> Driver() {
  // Rows sit 36 dp apart, so the frame is 300 * 36 = 10800 dp tall and every row lies inside it,
  // the last one ending at 299 * 36 + 32 = 10796.
  return toolkit::testing::Headless::New({.sizeDp = {400, kRows * 36}, .record = false});
}

void BM_KitLayout(benchmark::State& state) {
  auto driver = Driver();
  // Built before the timed frames, so formatting is not measured; the layout callback refers to
  // these strings and must not outlive them.
  const std::vector<std::string> texts = Texts();
  const toolkit::Theme& theme = driver->theme();
  auto layout = [&](Context& ctx) {
    for (int i = 0; i < kRows; ++i) {
      // Row 2, for example, starts at y = 72 and ends at 104, which leaves a gap of 4 before row 3
      // at 108.
      toolkit::Place(ctx, toolkit::Constraints::Exact({360, 32}), {20, i * 36}, [&](Context& row) {
        return toolkit::Stack{}.Layout(
            row, {toolkit::Expanded([&](Context& c) {
                    // The box fills its minimum constraint and reports the same size, so its
                    // extent comes from the stack and not from the box.
                    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, c.constraints.min), 8,
                                         components::kLightPalette.SurfaceSubtle);
                    return Dimensions{c.constraints.min};
                  }),
                  toolkit::Stacked([&](Context& c) {
                    // With the row at x = 20, the inset puts the label at x = 32 and y = i * 36 +
                    // 8, the point the raw rows use as textAt.
                    return toolkit::Inset{.top = 8, .left = 12}.Layout(c, [&](Context& l) {
                      return toolkit::LayoutLabel(
                          l, theme, {.stack = kFont.stack, .sizeSp = 14, .color = components::kLightPalette.TextPrimary},
                          texts[static_cast<std::size_t>(i)]);
                    });
                  })});
      });
    }
  };
  qb::bench::TimeFrames(state, *driver, layout);
}
BENCHMARK(BM_KitLayout)->Unit(benchmark::kMicrosecond);

void BM_RawDrawList(benchmark::State& state) {
  auto driver = Driver();
  std::vector<toolkit::testing::RawRow> rows;
  const std::vector<std::string> texts = Texts();
  for (int i = 0; i < kRows; ++i) {
    // The box is given by its edges: 380 is 20 + 360, and the bottom is the top plus 32, which
    // matches the kit's rows.
    rows.push_back({.box = {20, i * 36, 380, i * 36 + 32},
                    .radius = 8,
                    .fill = components::kLightPalette.SurfaceSubtle,
                    .textAt = {32, i * 36 + 8},
                    .text = texts[static_cast<std::size_t>(i)],
                    .ink = components::kLightPalette.TextPrimary});
  }
  // Two frames run untimed, so that first-frame work stays out of the measurement. Their results
  // are dropped because the timed loop checks its own.
  for (int i = 0; i < 2; ++i) (void)toolkit::testing::DrawRawFrame(*driver, kFont, rows);
  for (auto _ : state) {
    auto drawn = toolkit::testing::DrawRawFrame(*driver, kFont, rows);
    if (!drawn) state.SkipWithError(drawn.error().Message().c_str());
  }
}
BENCHMARK(BM_RawDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Both names must match the functions registered above; the first is the numerator of the ratio.
  return qb::bench::RunWithRatio(argc, argv, {"BM_KitLayout", "BM_RawDrawList", "kit layout / raw draw list"});
}
