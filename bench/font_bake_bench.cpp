// A new character on the gallery's widget page (1280 x 800 dp at 1 px per
// dp, the kit's fonts baked as at the window's start): the time from the
// first frame that shows it to the one that draws it with its own glyph,
// baked between frames (/0) and in the background (/1, a frame every
// millisecond meanwhile; "longest frame" is the stall a tap would meet),
// beside one frame of the page with no new character.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "internal/ui/components/type_scale.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/utf8/utf8.h"
#include "tests/gallery/scenes.h"
#include "tests/gallery/widget_scenes.h"

namespace {

using namespace qb;

constexpr toolkit::Point kPage{1280, 800};

// Letters the faces have and the preload leaves out: Latin Extended
// Additional, Greek Extended, then the Cyrillic Supplement.
std::vector<char32_t> NewCharacters() {
  std::vector<char32_t> out;
  for (char32_t c = 0x1E00; c <= 0x1EFF; ++c) out.push_back(c);
  for (char32_t c = 0x1F00; c <= 0x1F15; ++c) out.push_back(c);
  for (char32_t c = 0x0500; c <= 0x052F; ++c) out.push_back(c);
  return out;
}

class Page {
 public:
  explicit Page(toolkit::FontBaking baking = toolkit::FontBaking::kBetweenFrames)
      : driver(toolkit::testing::Headless::New(
            {.sizeDp = kPage, .density = 1, .record = true, .fontBaking = baking})) {
    components::PreloadKitFonts(driver->Fonts(), {1, 1});
    note = "Table 4";
    for (int i = 0; i < 2; ++i) (void)Frame();
  }
  // One frame of the page with the note over it; whether the note was drawn
  // with its own glyphs.
  bool Frame() {
    auto drawn = driver->Frame([&](toolkit::Context& ctx) {
      gallery::WidgetsPage(ctx, theme);
      toolkit::Place(ctx, toolkit::Constraints::Loose({400, 40}), {20, 760},
                     [&](toolkit::Context& c) { return toolkit::LayoutLabel(c, theme, {.sizeSp = 14}, note); });
    });
    if (!drawn) return false;
    for (const toolkit::DrawnItem& item : (*drawn)->items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == note) return item.exactFont;
    }
    return false;
  }

  std::unique_ptr<toolkit::testing::Headless> driver;
  const toolkit::Theme theme = gallery::ThemeFor(false, driver->Fonts());
  std::string note;
};

void BM_FrameWithoutNewCharacter(benchmark::State& state) {
  Page page;
  for (auto _ : state) {
    if (!page.Frame()) state.SkipWithError("the note lacks a glyph");
  }
}
BENCHMARK(BM_FrameWithoutNewCharacter)->Unit(benchmark::kMillisecond);

void BM_NewCharacterUntilDrawn(benchmark::State& state) {
  const bool background = state.range(0) == 1;
  Page page(background ? toolkit::FontBaking::kInBackground : toolkit::FontBaking::kBetweenFrames);
  const std::vector<char32_t> letters = NewCharacters();
  std::size_t next = 0;
  double frames = 0;
  std::chrono::steady_clock::duration longest{};
  for (auto _ : state) {
    if (next == letters.size()) {
      state.SkipWithError("out of new characters");
      break;
    }
    page.note = "Table 4 ";
    utf8::AppendRune(page.note, letters[next++]);
    for (bool drawn = false; !drawn;) {
      const auto start = std::chrono::steady_clock::now();
      drawn = page.Frame();
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      ++frames;
      if (!drawn && background) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["longest frame ms"] = std::chrono::duration<double, std::milli>(longest).count();
}
BENCHMARK(BM_NewCharacterUntilDrawn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_NewCharacterUntilDrawn/0/iterations:20", "BM_FrameWithoutNewCharacter",
                                 "new character until drawn, baked between frames / frame without one"},
                                {"BM_NewCharacterUntilDrawn/1/iterations:20", "BM_FrameWithoutNewCharacter",
                                 "new character until drawn, baked in the background / frame without one"}}));
}
