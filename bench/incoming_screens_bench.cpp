// One headless frame of the Incoming Orders list showing 25 cards (channel
// and status badges, hints, unread badges, both accents), beside a frame of
// 25 plain kit rows (a rounded box and a label each) in a list of the same
// size. Their ratio is what the cards cost over the plainest rows. Target:
// within 3x.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/shell/testing/support.h"
#include "internal/ui/toolkit/label.h"
#include "internal/ui/toolkit/list.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;
using incoming::testing::Order;

constexpr int kCards = 25;
// Tall enough that every card is in view.
constexpr toolkit::Point kView{1280, 2600};

std::unique_ptr<toolkit::testing::Headless> Driver() {
  return toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
}

// Every fifth order waits to be accepted and the others to be acknowledged;
// every third has unread messages.
std::vector<Order> Orders() {
  const char* channels[] = {"chowdeck", "chat", "quarn_menu", "marketplace", "assisted"};
  std::vector<Order> orders;
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < kCards; ++i) {
    const bool pending = i % 5 == 0;
    orders.push_back({.id = std::to_string(5000 + i),
                      .channel = channels[i % 5],
                      .status = pending ? "pending_acceptance" : "accepted",
                      .customer = fmt::format("Customer {}", i),
                      .unresolved = pending,
                      .accept = pending,
                      .acknowledge = !pending,
                      .createdAt = timetext::FormatRFC3339(now - std::chrono::minutes(5 + i)),
                      .items = i % 4,
                      .total = fmt::format("{}.50", 1200 + 37 * i),
                      .unread = i % 3 == 0 ? i + 1 : 0,
                      .since = fmt::format("{} min ago", 5 + i)});
  }
  return orders;
}

void BM_IncomingOrdersList(benchmark::State& state) {
  incoming::testing::BackendWorld world;
  if (!world.Ready() || !world.Pair()) {
    state.SkipWithError("the backend world was not made");
    return;
  }
  // The first chip's list: each of them needs staff now.
  world.SetPage("pending_acceptance,pending_modification,needs_attention", 1, Orders(), kCards);
  auto driver = Driver();
  shell::testing::HeldTasks tasks;
  auto panel = incoming::NewPanel(
      {.module = world.Module(), .bus = world.Bus(), .window = driver.get(), .tasks = &tasks});
  auto frame = [&](toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); };
  (void)driver->Frame(frame);
  tasks.RunAll();
  // Fonts are baked before the timing starts.
  for (int i = 0; i < 2; ++i) (void)driver->Frame(frame);
  if (panel->orderCount() != kCards) {
    state.SkipWithError("the cards did not load");
    return;
  }
  for (auto _ : state) {
    auto drawn = driver->Frame(frame);
    if (!drawn) state.SkipWithError(drawn.error().Message().c_str());
  }
  panel->Cleanup();
}
BENCHMARK(BM_IncomingOrdersList)->Unit(benchmark::kMicrosecond);

void BM_PlainKitRows(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < kCards; ++i) texts.push_back(fmt::format("ORD-{}  Customer {}", 5000 + i, i));
  auto driver = Driver();
  toolkit::List list;
  auto frame = [&](toolkit::Context& ctx) {
    list.Layout(ctx, driver->theme(), kCards, [&](toolkit::Context& c, int i) {
      const toolkit::Point size{c.constraints.max.x, c.Dp(74)};
      toolkit::FillRounded(c, toolkit::Rect::FromSize({}, {size.x, size.y - c.Dp(10)}), static_cast<float>(c.Dp(12)),
                           components::kLightPalette.SurfaceElevated);
      toolkit::Place(c, toolkit::Constraints::Loose(size), {c.Dp(16), c.Dp(14)}, [&](toolkit::Context& lc) {
        return toolkit::LayoutLabel(lc, driver->theme(), {.sizeSp = 16, .color = components::kLightPalette.TextPrimary},
                                    texts[static_cast<std::size_t>(i)]);
      });
      return toolkit::Dimensions{size};
    });
  };
  qb::bench::TimeFrames(state, *driver, frame);
}
BENCHMARK(BM_PlainKitRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv, qb::bench::RatioReporter("BM_IncomingOrdersList", "BM_PlainKitRows", "25 cards / 25 plain rows"));
}
