// The duties screen with 200 duties in its roster: its per-frame driver
// alone, and a whole frame of the banner and the roster, beside a frame of
// 200 plain kit rows (a rounded box with a card's four lines as labels) in a
// kit list. Both lists lay out only what is in view.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/inline_tasks.h"
#include "bench/ratio_reporter.h"
#include "internal/ui/components/palette.h"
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

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv,
                                 {"BM_DutiesRosterFrame200", "BM_PlainKitRows200", "roster of 200 / 200 plain rows"});
}
