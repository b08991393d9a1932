// One headless frame of the sidebar with the checkout table (11 items, a
// badge, signed in, a download under way), expanded and as the rail, beside
// a frame of as many plain kit rows (a rounded box with a label) at the
// expanded column's width. Their ratio is what the sidebar costs over the
// rows it shows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;

constexpr toolkit::Point kView{800, 800};

std::unique_ptr<toolkit::testing::Headless> Driver() {
  return toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
}

void SidebarFrames(benchmark::State& state, bool collapsed) {
  auto driver = Driver();
  std::unique_ptr<shell::Sidebar> sidebar = shell::NewSidebar(*driver, "1.4.6 (34c1c96)", nullptr, nullptr);
  sidebar->SetMode(std::string(shell::kCheckoutMode));
  sidebar->Collapsed = collapsed;
  sidebar->IsLoggedIn = true;
  sidebar->ShowSwitcher = true;
  sidebar->UserName = "Ann O.";
  sidebar->StoreName = "Main Street";
  sidebar->SetBadge("incoming_orders", 12);
  sidebar->UpdateState = shell::UpdateBannerState::kDownloading;
  sidebar->UpdateVersion = "2.1.0";
  sidebar->UpdateProgress = 0.42;
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) {
    const toolkit::Point size = ctx.constraints.max;
    ctx.constraints = {{0, size.y}, {size.x, size.y}};
    sidebar->Layout(ctx, driver->theme());
  });
}

void BM_SidebarExpanded(benchmark::State& state) { SidebarFrames(state, false); }
BENCHMARK(BM_SidebarExpanded)->Unit(benchmark::kMicrosecond);

void BM_SidebarRail(benchmark::State& state) { SidebarFrames(state, true); }
BENCHMARK(BM_SidebarRail)->Unit(benchmark::kMicrosecond);

void BM_PlainRows(benchmark::State& state) {
  auto driver = Driver();
  const int rows = static_cast<int>(shell::checkoutNavItems().size());
  const int width = static_cast<int>(shell::Sidebar::kExpandedWidthDp);
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) {
    for (int i = 0; i < rows; ++i) {
      toolkit::FillRounded(ctx, {8, i * 46, width - 8, i * 46 + 44}, 14, components::kLightPalette.SidebarActive);
      toolkit::Place(ctx, toolkit::Constraints::Loose({width, 46}), {48, i * 46 + 12}, [&](toolkit::Context& c) {
        return toolkit::LayoutLabel(c, driver->theme(), {.color = components::kLightPalette.TextPrimary}, "Checkout");
      });
    }
  });
}
BENCHMARK(BM_PlainRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_SidebarExpanded", "BM_PlainRows", "expanded sidebar / plain rows"},
                                {"BM_SidebarRail", "BM_PlainRows", "rail / plain rows"}}));
}
