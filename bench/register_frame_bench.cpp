// One headless frame of the register at 1440 x 900 dp showing 500 product
// cards (a category rail beside them) and a cart of 200 lines, beside the
// same frame replayed from its draw record straight into ImGui's draw list,
// drawn in the same run. Target: the register within 2x of its replay.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <vector>

#include "bench/draw_replay.h"
#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/clock/task_pool.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/register/testing/probe.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;

constexpr int kResults = 500;
constexpr int kCartLines = 200;
constexpr toolkit::Point kWindow{1440, 900};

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

// The register over its shelf and cart, on a driver of its own.
struct Register {
  explicit Register(bool record)
      : driver(toolkit::testing::Headless::New({.sizeDp = kWindow, .record = record})),
        module(checkout::NewModule(nullptr, nullptr)),
        panel(register_panel::NewCheckoutPanel(
            module, {.window = driver.get(), .tasks = &tasks, .clock = &driver->Steady()}, logging::Discard(), nullptr)) {
    using Probe = register_panel::CheckoutPanelProbe;
    Probe::SkipFirstFrameWork(*panel);
    std::vector<checkout::CheckoutCategory> categories;
    for (std::int64_t id = 1; id <= 12; ++id) {
      categories.push_back({.ID = id, .Name = fmt::format("Category {}", id), .Slug = "", .ChildIDs = {}});
    }
    const std::vector<checkout::SearchResult> shelf = Shelf();
    Probe::Show(*panel, categories, shelf);
    for (int i = 0; i < kCartLines; ++i) module->Cart()->AddItem(shelf[static_cast<std::size_t>(i)]);
  }

  void Layout(toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); }

  std::unique_ptr<toolkit::testing::Headless> driver;
  clock::TaskPool tasks{1, 4};
  std::shared_ptr<checkout::Module> module;
  std::shared_ptr<register_panel::CheckoutPanel> panel;
};

void BM_RegisterFrame(benchmark::State& state) {
  Register scene(false);
  qb::bench::TimeFrames(state, *scene.driver, [&](toolkit::Context& ctx) { scene.Layout(ctx); }, kWarmup);
}
BENCHMARK(BM_RegisterFrame)->Unit(benchmark::kMicrosecond);

// The register's last warm-up frame, replayed.
void BM_RegisterReplay(benchmark::State& state) {
  Register scene(true);
  for (int i = 0; i < kWarmup; ++i) (void)scene.driver->Frame([&](toolkit::Context& ctx) { scene.Layout(ctx); });
  const qb::bench::DrawReplay replay(scene.driver->Record());
  for (auto _ : state) {
    if (Status drawn = replay.Frame(*scene.driver); !drawn) state.SkipWithError(drawn.error().Message().c_str());
  }
}
BENCHMARK(BM_RegisterReplay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv, {"BM_RegisterFrame", "BM_RegisterReplay", "register / its replay"});
}
