// One headless frame of the register at 1440 x 900 dp showing 500 product
// cards (a category rail beside them) and a cart of 200 lines, beside a
// frame of 700 plain kit rows, a rounded box and a label each, drawn in the
// same run. Target: the register within 3x of the plain rows.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/clock/task_pool.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/register/testing/probe.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;

constexpr int kResults = 500;
constexpr int kCartLines = 200;
constexpr toolkit::Point kWindow{1440, 900};

std::unique_ptr<toolkit::testing::Headless> Driver() {
  return toolkit::testing::Headless::New({.sizeDp = kWindow, .record = false});
}

std::vector<checkout::SearchResult> Shelf() {
  std::vector<checkout::SearchResult> shelf;
  for (int i = 0; i < kResults; ++i) {
    shelf.push_back({.PublicID = fmt::format("p{}", i), .Name = fmt::format("Product {} Oat flat white", i),
                     .Price = fmt::format("{}.50", 100 + i), .Currency = "NGN", .Category = "Hot drinks",
                     .StockStatus = static_cast<checkout::StockStatus>(i % 3), .AvailableStock = "12"});
  }
  return shelf;
}

// Frames drawn before the timing starts, so that the fonts are baked.
constexpr int kWarmup = 3;

void BM_RegisterFrame(benchmark::State& state) {
  auto driver = Driver();
  clock::TaskPool tasks(1, 4);
  auto module = checkout::NewModule(nullptr, nullptr);
  auto panel = register_panel::NewCheckoutPanel(
      module, {.window = driver.get(), .tasks = &tasks, .clock = &driver->Steady()}, logging::Discard(), nullptr);
  using Probe = register_panel::CheckoutPanelProbe;
  Probe::SkipFirstFrameWork(*panel);
  std::vector<checkout::CheckoutCategory> categories;
  for (std::int64_t id = 1; id <= 12; ++id) {
    categories.push_back({.ID = id, .Name = fmt::format("Category {}", id), .Slug = "", .ChildIDs = {}});
  }
  const std::vector<checkout::SearchResult> shelf = Shelf();
  Probe::Show(*panel, categories, shelf);
  for (int i = 0; i < kCartLines; ++i) module->Cart()->AddItem(shelf[static_cast<std::size_t>(i)]);
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); }, kWarmup);
}
BENCHMARK(BM_RegisterFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainKitRows(benchmark::State& state) {
  auto driver = Driver();
  std::vector<std::string> texts;
  constexpr int kRows = kResults + kCartLines;
  for (int i = 0; i < kRows; ++i) texts.push_back(fmt::format("Product {} Oat flat white  ₦{}.50", i, 100 + i));
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) {
    const int width = ctx.constraints.max.x;
    for (int i = 0; i < kRows; ++i) {
      toolkit::Place(ctx, toolkit::Constraints::Loose({width, 76}), {0, i * 82}, [&](toolkit::Context& c) {
        toolkit::FillRounded(c, toolkit::Rect::FromSize({}, {width, 76}), 10, components::kLightPalette.SurfaceSubtle);
        toolkit::Place(c, toolkit::Constraints::Loose({width, 76}), {16, 28}, [&](toolkit::Context& l) {
          return toolkit::LayoutLabel(l, driver->theme(), {.color = components::kLightPalette.TextPrimary},
                                      texts[static_cast<std::size_t>(i)]);
        });
        return toolkit::Dimensions{.size = {width, 76}};
      });
    }
  }, kWarmup);
}
BENCHMARK(BM_PlainKitRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv, {"BM_RegisterFrame", "BM_PlainKitRows", "register / plain rows"});
}
