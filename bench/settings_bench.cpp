// The settings screen's two costs. A Set of one key on a configuration file
// the size of the template (the in-place rewrite and the atomic replace)
// beside fsx::WriteFileAtomic of the same bytes: aim within 2x and under
// 5 ms. A headless frame of the screen with every row it draws, the
// Connectivity rows of a paired till included, beside a frame of plain kit
// rows (a label and a text) as many as the screen's rows and as many as its
// 32 rows will be: aim within 3x.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "internal/config/defaults.h"
#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/fsx/files.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/platform/key_store.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;

constexpr toolkit::Point kView{1280, 1400};
// The screen's rows with the cloud link paired: 10 of General and
// Printing, 3 of Connectivity.
constexpr int kScreenRows = 13;

std::filesystem::path BenchFolder() {
  auto dir = std::filesystem::temp_directory_path() / ("qb-settings-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Tasks the benchmarks never start.
class Idle final : public clock::TaskRunner {
 public:
  Status Submit(clock::Task) override { return Ok(); }
};

// The configuration over its file, written from the template by a first Set.
std::shared_ptr<config::FileProvider> TemplateConfig(const std::filesystem::path& dir) {
  config::Store defaults;
  config::LoadDefaults(defaults);
  auto cfg = config::NewProvider(std::move(defaults), (dir / "quarn-brenk.toml").string());
  if (!cfg->Set("app.device_id", std::string("01HZXW3QBENCH0000000000000"))) std::abort();
  return cfg;
}

void BM_Set(benchmark::State& state) {
  const auto dir = BenchFolder();
  auto cfg = TemplateConfig(dir);
  std::int64_t retries = 20;
  for (auto _ : state) {
    if (!cfg->Set("print.max_retries", retries)) std::abort();
    retries = retries == 20 ? 21 : 20;
  }
  state.counters["file_bytes"] = static_cast<double>(fsx::ReadFile(cfg->ConfigFilePath())->size());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Set)->Unit(benchmark::kMicrosecond);

void BM_WriteFileAtomic(benchmark::State& state) {
  const auto dir = BenchFolder();
  auto cfg = TemplateConfig(dir);
  const std::string bytes = *fsx::ReadFile(cfg->ConfigFilePath());
  const std::string path = (dir / "copy.toml").string();
  for (auto _ : state) {
    if (!fsx::WriteFileAtomic(path, bytes, 0644)) std::abort();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteFileAtomic)->Unit(benchmark::kMicrosecond);

// The screen over a paired cloud link, its first frame drawn.
struct PairedScreen {
  PairedScreen() : dir(BenchFolder()) {
    db = std::move(*store::Open((dir / "brenk.db").string(), logging::Discard()));
    if (!store::RunMigrations(Context::Background(), db->DB(), logging::Discard())) std::abort();
    bus = events::NewInMemoryBus(1, 100, logging::Discard());
    module = connect::NewModule({.Keys = platform::NewFileKeyStore(dir / "keys")});
    core::ModuleDeps deps{.Store = db,
                          .EventBus = bus,
                          .Config = config::NewProvider({{"connect.base_url", std::string("http://127.0.0.1:9")}}, "")
                                        ->Sub("connect"),
                          .DeviceID = "01HZXW3QBENCH0000000000000",
                          .AppVersion = "0.0.0"};
    if (!module->Init(Context::Background(), deps)) std::abort();
    if (!connect::testing::SaveStoredPairing(*module->AuthStore(), std::chrono::system_clock::now())) std::abort();
    module->SetDeviceName(Context::Background(), "Front till");
    panel = settings::NewSettingsPanel({.cfg = TemplateConfig(dir),
                                        .window = driver.get(),
                                        .connectModule = module,
                                        .tasks = &idle,
                                        .writes = &idle});
  }
  ~PairedScreen() {
    panel.reset();
    (void)module->Stop(Context::Background());
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  std::unique_ptr<toolkit::testing::Headless> driver =
      toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
  std::shared_ptr<store::SQLiteStore> db;
  std::shared_ptr<events::InMemoryBus> bus;
  std::shared_ptr<connect::Module> module;
  Idle idle;
  std::shared_ptr<settings::SettingsPanel> panel;
};

void BM_SettingsFrame(benchmark::State& state) {
  PairedScreen screen;
  auto frame = [&](toolkit::Context& ctx) { screen.panel->Layout(ctx, screen.driver->theme()); };
  if (!screen.driver->Frame(frame)) std::abort();
  for (auto _ : state) {
    if (!screen.driver->Frame(frame)) std::abort();
  }
}
BENCHMARK(BM_SettingsFrame)->Unit(benchmark::kMicrosecond);

// Rows of a label and a text, one under the other.
void BM_PlainRows(benchmark::State& state) {
  auto driver = toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
  const toolkit::Theme& theme = driver->theme();
  const int rows = static_cast<int>(state.range(0));
  auto row = [&](toolkit::Context& ctx) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        ctx, {toolkit::Rigid([&](toolkit::Context& c) {
                return toolkit::LayoutLabel(c, theme, {.sizeSp = 16, .color = theme.palette.fg}, "Spooler Workers");
              }),
              toolkit::Flexed(1, [&](toolkit::Context& c) {
                return toolkit::LayoutLabel(c, theme, {.sizeSp = 14, .color = components::kLightPalette.TextSecondary},
                                            "/var/lib/quarn-brenk");
              })});
  };
  auto frame = [&](toolkit::Context& ctx) {
    int y = 0;
    for (int i = 0; i < rows; ++i) {
      y += toolkit::Place(ctx, toolkit::Constraints::Loose({ctx.constraints.max.x, 80}), {0, y}, row).size.y;
    }
  };
  for (auto _ : state) {
    if (!driver->Frame(frame)) std::abort();
  }
}
BENCHMARK(BM_PlainRows)->Arg(kScreenRows)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_Set", "BM_WriteFileAtomic", "Set / WriteFileAtomic of the same bytes"},
                                {"BM_SettingsFrame", "BM_PlainRows/13", "screen frame / 13 plain kit rows"},
                                {"BM_SettingsFrame", "BM_PlainRows/32", "screen frame / 32 plain kit rows"}}));
}
