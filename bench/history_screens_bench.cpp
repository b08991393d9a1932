// The duties screen with 200 duties in its roster: its per-frame driver
// alone, and a whole frame of the banner and the roster, beside a frame of
// 200 plain kit rows (a rounded box with a card's four lines as labels) in a
// kit list. The open tabs screen with 50 parked tabs, beside 50 plain kit rows
// of a tab's four texts. The orders screen with a full page of 20 orders, and
// an order of 100 items in detail, each beside as many plain kit rows (a
// label on a rounded box). The offline orders screen over a queue of 1,000
// captured sales (100 listed, the tiles over all), beside 100 plain kit rows;
// its reload beside a primary-key read of one sale, and the 100-newest read
// of 10,000 sales without and with an index on the capture time. Its reload
// over 10,000 sales beside a plain read of all those rows; and over them, the
// time from a click on "Download" to the first frame whose texts change,
// frames drawn at 60 Hz with the export on a worker, beside a click on a row
// that opens its detail (p50 and max of 25 clicks each). Every list lays out
// only what is in view.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/inline_tasks.h"
#include "bench/ratio_reporter.h"
#include "internal/clock/task_pool.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/ui/components/palette.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/platform/desktop.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/duties/panel.h"
#include "internal/ui/panels/duties/testing/roster_json.h"
#include "internal/ui/panels/duties/testing/signed_in.h"
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"
#include "internal/ui/panels/orders/orders_panel.h"
#include "internal/ui/panels/orders/testing/orders_probe.h"
#include "internal/ui/panels/tabs/saved_tabs_panel.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"

namespace {

using namespace qb;
using namespace std::chrono_literals;

constexpr int kDuties = 200;
constexpr toolkit::Point kView{1100, 800};
constexpr const char* kKinds[] = {"manager_on_duty", "shift_supervisor", "department_supervisor"};

std::unique_ptr<toolkit::testing::Headless> Driver(bool record = false) {
  return toolkit::testing::Headless::New({.sizeDp = kView, .record = record});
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
  auto panel = tabs_panel::NewSavedTabsPanel(
      module, {.window = driver.get(), .tasks = &tasks, .clock = &driver->Steady()}, logging::Discard());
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

constexpr int kPageRows = 20;
constexpr int kDetailItems = 100;

// The orders screen over a checkout engine that has not started, in the
// store's naira; the scene is staged as a finished request leaves it.
struct OrdersScreen {
  OrdersScreen() {
    staff->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                      auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});
    module = checkout::NewModule(auth::NewModule(staff), nullptr,
                                 {.Clock = std::shared_ptr<clock::Clock>(std::shared_ptr<void>(), &driver->Steady())});
    panel = orders_panel::NewOrdersPanel(module, {.window = driver.get(), .tasks = &tasks, .clock = &driver->Steady()},
                                         logging::Discard());
  }
  void Frames(benchmark::State& state) {
    qb::bench::TimeFrames(state, *driver, [&](toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); });
  }

  std::unique_ptr<toolkit::testing::Headless> driver = Driver();
  std::shared_ptr<auth::AuthState> staff = auth::NewAuthState();
  std::shared_ptr<checkout::Module> module;
  qb::bench::InlineTasks tasks;
  std::shared_ptr<orders_panel::OrdersPanel> panel;
};

void BM_OrdersListFrame20(benchmark::State& state) {
  OrdersScreen screen;
  std::vector<checkout::OrderSummary> page;
  const char* statuses[] = {"completed", "pending", "draft", "cancelled", "awaiting_payment"};
  for (int i = 0; i < kPageRows; ++i) {
    checkout::OrderSummary row;
    row.ID = fmt::format("o-{}", i);
    row.OrderNumber = fmt::format("{}", 1042 + i);
    row.TotalPrice = fmt::format("{}.00", 2500 + 10 * i);
    row.Status = statuses[i % 5];
    row.Customer = checkout::OrderCustomer{.ID = i, .Name = fmt::format("Customer {}", i)};
    row.CreatedBy = checkout::OrderUser{.ID = 7, .DisplayName = "Ada L."};
    row.CreatedAt = "2026-12-16T18:45:00Z";
    page.push_back(std::move(row));
  }
  orders_panel::OrdersPanelProbe::StagePage(*screen.panel, std::move(page), 61);
  screen.Frames(state);
}
BENCHMARK(BM_OrdersListFrame20)->Unit(benchmark::kMicrosecond);

void BM_OrderDetailFrame100(benchmark::State& state) {
  OrdersScreen screen;
  checkout::OrderDetail order;
  order.ID = "o-1";
  order.OrderNumber = "1042";
  order.Status = "completed";
  order.CreatedAt = "2026-12-16T18:45:00Z";
  order.TotalPrice = "250000.00";
  order.Customer = checkout::OrderCustomer{.ID = 1, .Name = "Bola"};
  order.Payments = {{.ID = "p-1", .PaymentMethod = checkout::OrderPaymentMethod{.ID = "cash", .Name = "Cash"},
                     .Amount = "250000.00", .Status = "completed"}};
  checkout::OrderCart cart{.ID = "c-1", .Items = {}};
  for (int i = 0; i < kDetailItems; ++i) {
    checkout::OrderItem item;
    item.Product = checkout::OrderItemProduct{.ID = fmt::format("p-{}", i), .Name = fmt::format("Dish {}", i)};
    item.Quantity = {.Kind = checkout::OrderQuantity::Form::kNumber, .Text = "1"};
    item.ItemPrice = "2500.00";
    item.Subtotal = "2500.00";
    cart.Items.push_back(std::move(item));
  }
  order.Cart = std::move(cart);
  orders_panel::OrdersPanelProbe::StageDetail(*screen.panel, std::move(order));
  screen.Frames(state);
}
BENCHMARK(BM_OrderDetailFrame100)->Unit(benchmark::kMicrosecond);

// `rows` plain kit rows: a label on a rounded box each, in a kit list.
void PlainLabelRows(benchmark::State& state, int rows) {
  std::vector<std::string> labels;
  for (int i = 0; i < rows; ++i) labels.push_back(fmt::format("#{} · Customer {} · ₦2,500.00", 1042 + i, i));
  auto driver = Driver();
  toolkit::List list;
  const components::Palette& p = components::kLightPalette;
  auto frame = [&](toolkit::Context& ctx) {
    list.Layout(ctx, driver->theme(), rows, [&](toolkit::Context& c, int i) {
      const toolkit::Point size{c.constraints.max.x, c.Dp(56)};
      toolkit::FillRounded(c, toolkit::Rect::FromSize({}, size), static_cast<float>(c.Dp(6)), p.SurfaceSubtle);
      toolkit::Place(c, toolkit::Constraints::Loose(size), {c.Dp(8), c.Dp(18)}, [&](toolkit::Context& lc) {
        return toolkit::LayoutLabel(lc, driver->theme(), {.sizeSp = 16, .color = p.TextPrimary},
                                    labels[static_cast<std::size_t>(i)]);
      });
      return toolkit::Dimensions{size};
    });
  };
  qb::bench::TimeFrames(state, *driver, frame);
}

void BM_PlainKitRows20(benchmark::State& state) { PlainLabelRows(state, kPageRows); }
BENCHMARK(BM_PlainKitRows20)->Unit(benchmark::kMicrosecond);

void BM_PlainKitRows100(benchmark::State& state) { PlainLabelRows(state, kDetailItems); }
BENCHMARK(BM_PlainKitRows100)->Unit(benchmark::kMicrosecond);

// "Open folder" is never clicked here.
class NoDesktop final : public platform::Desktop {
 public:
  Status OpenURL(std::string_view) override { return Ok(); }
  Status OpenPath(std::string_view) override { return Ok(); }
  Result<std::string> OpenFileDialog(std::string_view, const std::vector<std::string>&) override { return ""; }
  Result<std::string> OpenFolderDialog(std::string_view) override { return ""; }
};

// A migrated database whose offline queue holds `sales` captured a second
// apart, two tenders each: every seventh failed, every third synced, the
// rest waiting; the offline orders screen over it, its tasks run inline
// unless a runner is given, its frames recorded when asked.
struct OfflineQueue {
  explicit OfflineQueue(int sales, clock::TaskRunner* runner = nullptr, bool record = false)
      : driver(Driver(record)) {
    db = store::Open((dir.path() / "brenk.db").string(), logging::Discard()).value();
    if (!store::RunMigrations(ctx, db->DB(), logging::Discard())) std::abort();
    auto staff = auth::NewAuthState();
    staff->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                      auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});
    module = checkout::NewModule(auth::NewModule(staff), nullptr,
                                 {.Clock = std::shared_ptr<clock::Clock>(std::shared_ptr<void>(), &driver->Steady())});
    if (!module->Init(ctx, {.Store = db, .Logger = logging::Discard()})) std::abort();
    if (!db->Exec(ctx,
                  "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                  "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, "
                  "last_error, created_at) "
                  "SELECT printf('S%06d', i), printf('key-%06d', i), printf('OFFLINE-%04X', i), '42', "
                  "'{\"cart_items\":[{},{},{}],\"payment\":{\"discount_amount\":\"0\",\"payment_methods\":"
                  "[{\"payment_method_id\":1,\"amount\":\"2500.00\"},{\"payment_method_id\":2,\"amount\":\"1250.50\"}]}}', "
                  "CASE WHEN i % 7 = 0 THEN 'failed' WHEN i % 3 = 0 THEN 'synced' ELSE 'queued' END, "
                  "CASE WHEN i % 7 = 0 THEN 'Product out of stock' END, "
                  "datetime('2026-12-16 08:00:00', printf('+%d seconds', i)) FROM n",
                  sales)) {
      std::abort();
    }
    panel = offline_orders_panel::NewOfflineOrdersPanel(
        module, {.window = driver.get(), .tasks = runner ? runner : &tasks, .clock = &driver->Steady()}, desktop,
        logging::Discard());
    panel->ExportDir = (dir.path() / "exports").string();
  }

  const Context ctx = Context::Background();
  testsupport::TempDir dir;
  std::shared_ptr<store::SQLiteStore> db;
  std::unique_ptr<toolkit::testing::Headless> driver;
  qb::bench::InlineTasks tasks;
  NoDesktop desktop;
  std::shared_ptr<checkout::Module> module;
  std::shared_ptr<offline_orders_panel::OfflineOrdersPanel> panel;
};

constexpr int kQueued = 1000;

void BM_OfflineListFrame1000(benchmark::State& state) {
  OfflineQueue queue(kQueued);
  // The first frame loads the queue inline; later frames only draw it.
  qb::bench::TimeFrames(state, *queue.driver,
                        [&](toolkit::Context& ctx) { queue.panel->Layout(ctx, queue.driver->theme()); });
}
BENCHMARK(BM_OfflineListFrame1000)->Unit(benchmark::kMicrosecond);

void BM_OfflineReload1000(benchmark::State& state) {
  OfflineQueue queue(kQueued);
  for (auto _ : state) queue.panel->loadOffline();
}
BENCHMARK(BM_OfflineReload1000)->Unit(benchmark::kMicrosecond);

void BM_OfflineRowByKey(benchmark::State& state) {
  OfflineQueue queue(kQueued);
  offline_orders::Repo repo(queue.db);
  for (auto _ : state) benchmark::DoNotOptimize(repo.GetByIdempotencyKey(queue.ctx, "key-000500"));
}
BENCHMARK(BM_OfflineRowByKey)->Unit(benchmark::kMicrosecond);

// The 100 newest of 10,000 sales; Arg(1) with an index on the capture time.
void BM_OfflineNewest100Of10000(benchmark::State& state) {
  OfflineQueue queue(10000);
  if (state.range(0) == 1 &&
      !queue.db->Exec(queue.ctx, "CREATE INDEX bench_offline_created ON offline_orders(created_at, id)")) {
    state.SkipWithError("index not created");
  }
  offline_orders::Repo repo(queue.db);
  for (auto _ : state) benchmark::DoNotOptimize(repo.ListRecent(queue.ctx, 100));
}
BENCHMARK(BM_OfflineNewest100Of10000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

constexpr int kLongQueue = 10000;

void BM_OfflineReload10000(benchmark::State& state) {
  OfflineQueue queue(kLongQueue);
  for (auto _ : state) queue.panel->loadOffline();
}
BENCHMARK(BM_OfflineReload10000)->Unit(benchmark::kMillisecond);

// Every column of every row, as the store gives them.
void BM_OfflinePlainRead10000(benchmark::State& state) {
  OfflineQueue queue(kLongQueue);
  offline_orders::Repo repo(queue.db);
  for (auto _ : state) benchmark::DoNotOptimize(repo.ListRecent(queue.ctx, kLongQueue));
}
BENCHMARK(BM_OfflinePlainRead10000)->Unit(benchmark::kMillisecond);

std::set<std::string> DrawnTexts(const toolkit::DrawRecord& record) {
  std::set<std::string> texts;
  for (const toolkit::DrawnItem& item : record.items) {
    if (item.kind == toolkit::DrawnItem::Kind::kText) texts.insert(item.text);
  }
  return texts;
}

// The screen over 10,000 sales, its tasks on a worker, its frames drawn as
// the window draws them at 60 Hz.
struct PacedOfflineScreen {
  PacedOfflineScreen() {
    FrameUntil([](const std::set<std::string>& texts) { return texts.contains("Download"); });
  }
  ~PacedOfflineScreen() { pool.Stop(); }

  // Frames every 1/60 s until `shown` holds for the drawn texts; the time
  // taken.
  template <typename Shown>
  std::chrono::duration<double> FrameUntil(Shown shown) {
    const auto start = std::chrono::steady_clock::now();
    for (auto next = start;; next += std::chrono::microseconds(16667)) {
      std::this_thread::sleep_until(next);
      auto drawn = queue.driver->Frame([&](toolkit::Context& ctx) { queue.panel->Layout(ctx, queue.driver->theme()); });
      if (!drawn) std::abort();
      if (shown(DrawnTexts(**drawn))) return std::chrono::steady_clock::now() - start;
    }
  }
  // A click on the drawn text, and the time to the first frame whose texts
  // differ from the last one's.
  std::chrono::duration<double> ClickToChange(std::string_view text) {
    const std::set<std::string> before = DrawnTexts(queue.driver->Record());
    for (const toolkit::DrawnItem& item : queue.driver->Record().items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != text) continue;
      queue.driver->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
      return FrameUntil([&](const std::set<std::string>& texts) { return texts != before; });
    }
    std::abort();
  }

  clock::TaskPool pool{2, 16};
  OfflineQueue queue{kLongQueue, &pool, true};
};

void BM_OfflineDownloadClickToPixels(benchmark::State& state) {
  PacedOfflineScreen screen;
  for (auto _ : state) {
    state.SetIterationTime(screen.ClickToChange("Download").count());
    screen.FrameUntil([](const std::set<std::string>& texts) {
      return std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("Exported"); });
    });
  }
}

void BM_OfflineRowClickToPixels(benchmark::State& state) {
  PacedOfflineScreen screen;
  for (auto _ : state) {
    state.SetIterationTime(screen.ClickToChange("OFFLINE-270F").count());
    (void)screen.ClickToChange("← Offline Orders");
  }
}

void ClickStatistics(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Iterations(1)->Repetitions(25)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
  b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}
BENCHMARK(BM_OfflineDownloadClickToPixels)->Apply(ClickStatistics);
BENCHMARK(BM_OfflineRowClickToPixels)->Apply(ClickStatistics);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_DutiesRosterFrame200", "BM_PlainKitRows200", "roster of 200 / 200 plain rows"},
                                {"BM_OpenTabsFrame50", "BM_PlainKitRows50", "50 open tabs / 50 plain rows"},
                                {"BM_OrdersListFrame20", "BM_PlainKitRows20", "a page of 20 orders / 20 plain rows"},
                                {"BM_OrderDetailFrame100", "BM_PlainKitRows100",
                                 "an order of 100 items / 100 plain rows"},
                                {"BM_OfflineListFrame1000", "BM_PlainKitRows100",
                                 "100 of 1,000 offline sales / 100 plain rows"},
                                {"BM_OfflineReload1000", "BM_OfflineRowByKey",
                                 "reload of 1,000 offline sales / one sale by key"},
                                {"BM_OfflineReload10000", "BM_OfflinePlainRead10000",
                                 "reload of 10,000 offline sales / a plain read of their rows"}}));
}
