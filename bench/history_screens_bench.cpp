// The duties screen with 200 duties in its roster: its per-frame driver
// alone, and a whole frame of the banner and the roster, beside a frame of
// 200 plain kit rows (a rounded box with a card's four lines as labels) in a
// kit list. The open tabs screen with 50 parked tabs, beside 50 plain kit rows
// of a tab's four texts. Every list lays out only what is in view.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/inline_tasks.h"
#include "bench/ratio_reporter.h"
#include "internal/modules/auth/auth_state.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/checkout/saved_tabs_panel.h"
#include "internal/ui/panels/duties/panel.h"
#include "internal/ui/panels/duties/testing/roster_json.h"
#include "internal/ui/panels/duties/testing/signed_in.h"
#include "internal/ui/toolkit/label.h"
#include "internal/ui/toolkit/layout.h"
#include "internal/ui/toolkit/list.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"

namespace {

using namespace qb;
using namespace std::chrono_literals;

constexpr int kDuties = 200;
constexpr toolkit::Point kView{1100, 800};
constexpr const char* kKinds[] = {"manager_on_duty", "shift_supervisor", "department_supervisor"};

std::unique_ptr<toolkit::testing::Headless> Driver() {
  return toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
}

// The screen signed in over the real modules, its roster of 200 duties
// (every tenth the member's own) loaded from the fake backend.
struct DutiesRoster {
  DutiesRoster() {
    modules = duties::testing::SignedInModules::Open(server->BaseUrl()).value();
    duties::testing::Roster roster{.asOf = driver->Wall().Now(), .nextChangeAt = driver->Wall().Now() + 1h};
    for (int i = 0; i < kDuties; ++i) {
      roster.duties.push_back({.id = fmt::format("d-{}", i),
                               .kind = kKinds[i % 3],
                               .department = i % 3 == 2 ? std::optional<std::string>(fmt::format("Aisle {}", i))
                                                        : std::nullopt,
                               .user = i % 10 == 0 ? "7" : fmt::format("u-{}", i),
                               .name = fmt::format("Holder {}", i),
                               .startsIn = std::chrono::seconds(-3600 + i * 60),
                               .endsIn = std::chrono::seconds(3600 + i * 60),
                               .revision = i});
    }
    server->Script("GET", "/v1/api/rosters/42/duties/",
                   {{.status = 200, .body = duties::testing::RosterJSON(roster), .content_type = "application/json"}});
    modules->SignIn();
    panel = duties::NewPanel({.authModule = modules->Auth(),
                              .connectModule = modules->Connect(),
                              .window = driver.get(),
                              .tasks = &tasks,
                              .backOfficeOrigin = "https://office.example"});
  }
  ~DutiesRoster() { panel->Close(); }

  void Draw(toolkit::Context& ctx) {
    panel->Banner(ctx, driver->theme());
    panel->Layout(ctx, driver->theme());
  }
  // The load, the frame that applies it, and the fonts baked.
  bool Loaded() {
    for (int i = 0; i < 3; ++i) (void)driver->Frame([&](toolkit::Context& ctx) { Draw(ctx); });
    return server->Requests().size() == 1;
  }

  std::unique_ptr<fakes::HttpFake> server = fakes::HttpFake::Start();
  std::unique_ptr<duties::testing::SignedInModules> modules;
  std::unique_ptr<toolkit::testing::Headless> driver = Driver();
  qb::bench::InlineTasks tasks;
  std::shared_ptr<duties::Panel> panel;
};

void BM_DutiesTick200(benchmark::State& state) {
  DutiesRoster roster;
  if (!roster.Loaded()) state.SkipWithError("the roster was not loaded once");
  auto drawn = roster.driver->Frame([&](toolkit::Context& ctx) {
    for (auto _ : state) roster.panel->Tick(ctx);
  });
  if (!drawn) state.SkipWithError(drawn.error().Message().c_str());
}
BENCHMARK(BM_DutiesTick200)->Unit(benchmark::kMicrosecond);

void BM_DutiesRosterFrame200(benchmark::State& state) {
  DutiesRoster roster;
  if (!roster.Loaded()) state.SkipWithError("the roster was not loaded once");
  qb::bench::TimeFrames(state, *roster.driver, [&](toolkit::Context& ctx) { roster.Draw(ctx); });
}
BENCHMARK(BM_DutiesRosterFrame200)->Unit(benchmark::kMicrosecond);

void BM_PlainKitRows200(benchmark::State& state) {
  // The four lines a duty card shows, as plain labels.
  std::vector<std::array<std::string, 4>> lines;
  for (int i = 0; i < kDuties; ++i) {
    lines.push_back({fmt::format("Manager on duty · Aisle {}", i), fmt::format("Holder {} · Scheduled now", i),
                     "16 Dec 2026, 09:00 WAT to 16 Dec 2026, 17:00 WAT", "Manual assignment · Published rota"});
  }
  auto driver = Driver();
  toolkit::List list;
  const components::Palette& p = components::kLightPalette;
  auto frame = [&](toolkit::Context& ctx) {
    list.Layout(ctx, driver->theme(), kDuties, [&](toolkit::Context& c, int i) {
      const toolkit::Point size{c.constraints.max.x, c.Dp(160)};
      toolkit::FillRounded(c, toolkit::Rect::FromSize({}, {size.x, size.y - c.Dp(12)}), static_cast<float>(c.Dp(14)),
                           p.SurfaceElevated);
      for (int line = 0; line < 4; ++line) {
        toolkit::Place(c, toolkit::Constraints::Loose(size), {c.Dp(24), c.Dp(24 + 26 * line)}, [&](toolkit::Context& lc) {
          return toolkit::LayoutLabel(lc, driver->theme(), {.sizeSp = 14, .color = line < 2 ? p.TextPrimary : p.TextSecondary},
                                      lines[static_cast<std::size_t>(i)][static_cast<std::size_t>(line)]);
        });
      }
      return toolkit::Dimensions{size};
    });
  };
  qb::bench::TimeFrames(state, *driver, frame);
}
BENCHMARK(BM_PlainKitRows200)->Unit(benchmark::kMicrosecond);

constexpr int kTabs = 50;

// The open tabs screen over a checkout engine that has not started, 50 tabs
// of three lines parked a minute apart, every fifth sent to the kitchen.
void BM_OpenTabsFrame50(benchmark::State& state) {
  auto driver = Driver();
  auto staff = auth::NewAuthState();
  staff->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                    auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});
  auto module = checkout::NewModule(auth::NewModule(staff), nullptr,
                                    {.Clock = std::shared_ptr<clock::Clock>(std::shared_ptr<void>(), &driver->Steady())});
  for (int i = 0; i < kTabs; ++i) {
    for (int line = 0; line < 3; ++line) {
      module->Cart()->AddItem(
          {.PublicID = fmt::format("p-{}", line), .Name = "Dish", .Price = "1500", .Currency = "NGN"});
    }
    (void)module->Cart()->StationReference();
    module->Cart()->SetStationFired(i % 5 == 0);
    module->DraftTabs()->ParkCurrent(*module->Cart());
    driver->Steady().Advance(1min);
  }
  qb::bench::InlineTasks tasks;
  auto panel = checkout_panel::NewSavedTabsPanel(module, {.window = driver.get(), .tasks = &tasks, .clock = &driver->Steady()},
                                                 logging::Discard());
  qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); });
}
BENCHMARK(BM_OpenTabsFrame50)->Unit(benchmark::kMicrosecond);

void BM_PlainKitRows50(benchmark::State& state) {
  // A tab row's four texts, as plain labels on a fill.
  std::vector<std::array<std::string, 4>> lines;
  for (int i = 0; i < kTabs; ++i) {
    lines.push_back({fmt::format("Tab {}", i + 1), "₦4,500", "3 items · Sent to kitchen", fmt::format("{}m ago", i)});
  }
  auto driver = Driver();
  toolkit::List list;
  const components::Palette& p = components::kLightPalette;
  auto frame = [&](toolkit::Context& ctx) {
    list.Layout(ctx, driver->theme(), kTabs, [&](toolkit::Context& c, int i) {
      const toolkit::Point size{c.constraints.max.x, c.Dp(76)};
      toolkit::Fill(c, toolkit::Rect::FromSize({}, size), p.SurfaceSubtle);
      for (int text = 0; text < 4; ++text) {
        const toolkit::Point at{text % 2 == 0 ? c.Dp(4) : size.x - c.Dp(120), c.Dp(text < 2 ? 14 : 40)};
        toolkit::Place(c, toolkit::Constraints::Loose(size), at, [&](toolkit::Context& lc) {
          return toolkit::LayoutLabel(lc, driver->theme(), {.sizeSp = text < 2 ? 16.0F : 14.0F, .color = p.TextPrimary},
                                      lines[static_cast<std::size_t>(i)][static_cast<std::size_t>(text)]);
        });
      }
      return toolkit::Dimensions{size};
    });
  };
  qb::bench::TimeFrames(state, *driver, frame);
}
BENCHMARK(BM_PlainKitRows50)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_DutiesRosterFrame200", "BM_PlainKitRows200", "roster of 200 / 200 plain rows"},
                                {"BM_OpenTabsFrame50", "BM_PlainKitRows50", "50 open tabs / 50 plain rows"}}));
}
