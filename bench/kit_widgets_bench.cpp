// One frame of the gallery's widget page (1280 x 800 dp at 1 px per dp,
// every widget of the kit's frame, buttons, notices, badges, loaders, the
// tooltip and a dialog), beside a frame of as many boxes and texts drawn
// straight into ImGui's draw list. Target: within 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/testing/raw_baseline.h"
#include "tests/gallery/scenes.h"
#include "tests/gallery/widget_scenes.h"

namespace {

using namespace qb;
using toolkit::DrawnItem;

constexpr toolkit::Point kPage{1280, 800};
constexpr toolkit::FontKey kFont{toolkit::FontStack::kDefault, toolkit::Weight::kNormal, 14};

std::unique_ptr<toolkit::testing::Headless> Driver(bool record) {
  return toolkit::testing::Headless::New({.sizeDp = kPage, .density = 1, .record = record});
}

// The shapes and texts one frame of the page draws.
struct Counts {
  int shapes = 0;
  std::vector<std::string> texts;
};

Counts CountPage() {
  auto driver = Driver(true);
  const toolkit::Theme theme = gallery::ThemeFor(false, driver->Fonts());
  Counts counts;
  for (int i = 0; i < 2; ++i) (void)driver->Frame([&](toolkit::Context& ctx) { gallery::WidgetsPage(ctx, theme); });
  for (const DrawnItem& item : driver->Record().items) {
    if (item.kind == DrawnItem::Kind::kText) {
      counts.texts.push_back(item.text);
    } else {
      ++counts.shapes;
    }
  }
  return counts;
}

void BM_WidgetsPage(benchmark::State& state) {
  auto driver = Driver(false);
  const toolkit::Theme theme = gallery::ThemeFor(false, driver->Fonts());
  auto layout = [&](toolkit::Context& ctx) { gallery::WidgetsPage(ctx, theme); };
  qb::bench::TimeFrames(state, *driver, layout);
}
BENCHMARK(BM_WidgetsPage)->Unit(benchmark::kMicrosecond);

// Rows of one box and one text each, as many as the page has shapes or
// texts (whichever is more; rows past the texts draw an empty one).
void BM_RawShapes(benchmark::State& state) {
  const Counts counts = CountPage();
  const int rows = std::max(counts.shapes, static_cast<int>(counts.texts.size()));
  state.counters["shapes"] = counts.shapes;
  state.counters["texts"] = static_cast<double>(counts.texts.size());
  auto driver = Driver(false);
  std::vector<toolkit::testing::RawRow> raw;
  for (int i = 0; i < rows; ++i) {
    const int x = (i % 16) * 80;
    const int y = (i / 16) * 30;
    raw.push_back({.box = {x, y, x + 72, y + 24},
                   .radius = 8,
                   .fill = components::kLightPalette.SurfaceSubtle,
                   .textAt = {x + 6, y + 4},
                   .text = i < static_cast<int>(counts.texts.size()) ? counts.texts[static_cast<std::size_t>(i)] : "",
                   .ink = components::kLightPalette.TextPrimary});
  }
  for (int i = 0; i < 2; ++i) (void)toolkit::testing::DrawRawFrame(*driver, kFont, raw);
  for (auto _ : state) {
    auto drawn = toolkit::testing::DrawRawFrame(*driver, kFont, raw);
    if (!drawn) state.SkipWithError(drawn.error().Message().c_str());
  }
}
BENCHMARK(BM_RawShapes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv, {"BM_WidgetsPage", "BM_RawShapes", "widgets page / raw draw list"});
}
