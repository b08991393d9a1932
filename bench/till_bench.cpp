// One headless frame of the till screen's home view with 1,000 shifts in
// its history (over, short and balanced results), beside a frame of 1,000
// plain kit rows (a rounded box with two labels each) placed one under the
// other. The history lays out only its rows in view, so the ratio stays far
// below 1 however long the history grows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "bench/frame_timing.h"
#include "bench/inline_tasks.h"
#include "bench/ratio_reporter.h"
#include "internal/clock/fake_clock.h"
#include "internal/httpx/client.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/till/service.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/till/till_panel.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"

namespace {

using namespace qb;

// Both benchmarks take their size from this, the shifts in the history and the plain rows alike,
// so the ratio compares equal counts.
constexpr int kShifts = 1000;
constexpr toolkit::Point kView{1100, 800};
constexpr const char* kVarianceStatuses[] = {"OVER", "SHORT", "BALANCED"};

// Writes the backend's answer as JSON text. Doubled braces in the format stand for literal ones,
// and every varying field follows from i: shift 7 gets id s-7, register 4 (7 % 4 + 1), variance
// 7.50, status SHORT (7 % 3 = 1) and opens at 08:07. Padding the minute to two digits keeps the
// time valid RFC 3339.
std::string ShiftList() {
  std::string body = R"({"results": [)";
  for (int i = 0; i < kShifts; ++i) {
    // JSON allows no comma after the last element, so one goes before each shift but the first.
    if (i > 0) body += ", ";
    body += fmt::format(
        R"({{"id": "s-{0}", "status": "CLOSED", "cash_register": {{"id": "r-{1}", "register_number": "{1}"}},
            "variance": "{2}.50", "variance_status": "{3}", "opened_at": "2026-11-18T08:{4:02}:00Z"}})",
        i, i % 4 + 1, i % 50, kVarianceStatuses[i % 3], i % 60);
  }
  return body + "]}";
}

// The screen over the real cash-shift client, its history loaded from the
// fake backend.
struct TillHome {
  // The members' initialisers have run by now, so the server, the session state and the driver
  // used here exist already; only db and panel are still null.
  TillHome() {
    db = store::Open((dir.path() / "brenk.db").string(), logging::Discard()).value();
    (void)store::RunMigrations(Context::Background(), db->DB(), logging::Discard()).value();
    auto clock = std::make_shared<clock::FakeClock>(std::chrono::system_clock::now());
    auto credentials = std::make_shared<connect::AuthStore>(
        db, std::make_shared<protect::Protector>(platform::NewFileKeyStore(dir.path() / "keys"), "device-credentials"),
        clock);
    auto rest = std::make_shared<connect::APIClient>(server->BaseUrl(), credentials, logging::Discard(), "1.0",
                                                     httpx::NewClient(), clock);
    rest->SetUserToken("id-token");
    rest->SetSessionToken("session");
    // Store ID 7 matches the one in the path scripted below; the two have to change together.
    staff->SetSession("session", auth::UserInfo{.ID = "1"}, auth::StoreInfo{.ID = "7", .Currency = "NGN"});
    // Scripted before the panel is made, so that the answer is ready however early the panel asks
    // for it.
    server->Script("GET", "/v1/api/cash-shifts/7/my-shifts/",
                   {{.status = 200, .body = ShiftList(), .content_type = "application/json"}});
    // The panel gets bare pointers to the driver and the inline tasks, which this struct owns, so
    // neither may be replaced while the panel lives.
    panel = till_panel::NewTillPanel(
        {.module = checkout::NewModule(auth::NewModule(staff), nullptr),
         .service = std::make_shared<till::Service>(staff, std::move(rest), logging::Discard()),
         .window = driver.get(),
         .tasks = &tasks});
  }
  // Without a state, as in the warm-up, a failed frame passes unreported; with one, the benchmark
  // is marked as failed with the error's message.
  void Frame(benchmark::State* state = nullptr) {
    auto drawn = driver->Frame([&](toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); });
    if (!drawn && state != nullptr) state->SkipWithError(drawn.error().Message().c_str());
  }

  // Members are destroyed from last to first, so the panel goes before the driver and tasks it
  // points to, and the directory goes after the store whose file lies in it. Keep this order.
  testsupport::TempDir dir;
  std::unique_ptr<fakes::HttpFake> server = fakes::HttpFake::Start();
  std::shared_ptr<store::SQLiteStore> db;
  std::shared_ptr<auth::AuthState> staff = auth::NewAuthState();
  qb::bench::InlineTasks tasks;
  std::unique_ptr<toolkit::testing::Headless> driver =
      toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
  std::shared_ptr<till_panel::TillPanel> panel;
};

void BM_TillHome1000Shifts(benchmark::State& state) {
  TillHome home;
  // The load, the frame that applies it, and the fonts baked.
  for (int i = 0; i < 3; ++i) home.Frame();
  // Counted between warm-up and timing: two requests in all are expected by now, so a history
  // fetched again on each frame would show here. Once skipped, the loop below runs no iteration.
  if (home.server->Requests().size() != 2) state.SkipWithError("the history was not loaded once");
  for (auto _ : state) home.Frame(&state);
}
BENCHMARK(BM_TillHome1000Shifts)->Unit(benchmark::kMicrosecond);

void BM_PlainKitRows1000(benchmark::State& state) {
  auto driver = toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
  std::vector<std::string> titles;
  for (int i = 0; i < kShifts; ++i) titles.push_back(fmt::format("Register {} · CLOSED", i % 4 + 1));
  const components::Palette& p = components::kLightPalette;
  auto frame = [&](toolkit::Context& ctx) {
    // Each row starts 62 below the one before, 56 of box and 6 of gap. Row 12, at 744, is the last
    // to begin inside the 800 high view, yet the loop goes on to row 999 at 61,938 and skips none.
    for (int i = 0, y = 0; i < kShifts; ++i, y += 62) {
      toolkit::Place(ctx, toolkit::Constraints::Loose({kView.x, 56}), {0, y}, [&](toolkit::Context& c) {
        toolkit::FillRounded(c, {0, 0, kView.x, 56}, 8, p.SurfaceSubtle);
        toolkit::Place(c, toolkit::Constraints::Loose({kView.x, 56}), {16, 12}, [&](toolkit::Context& lc) {
          return toolkit::LayoutLabel(lc, driver->theme(), {.sizeSp = 14, .color = p.TextPrimary},
                                      titles[static_cast<std::size_t>(i)]);
        });
        return toolkit::Place(c, toolkit::Constraints::Loose({kView.x, 56}), {16, 32}, [&](toolkit::Context& lc) {
          return toolkit::LayoutLabel(lc, driver->theme(), {.sizeSp = 12, .color = p.TextTertiary}, "2026-11-18 08:00");
        });
      });
    }
  };
  qb::bench::TimeFrames(state, *driver, frame);
}
BENCHMARK(BM_PlainKitRows1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The names have to equal the registered benchmarks' names, since the two results are picked by
  // them.
  return qb::bench::RunWithRatio(argc, argv,
                                 {"BM_TillHome1000Shifts", "BM_PlainKitRows1000", "till home / 1,000 plain rows"});
}
