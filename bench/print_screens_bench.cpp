// The Printers screen over 50 stored printers: a burst of 50
// "printer.status.changed" events (one status poll), the list reads they
// cause, and the frame that draws the 50 cards; beside one read of the list
// and a frame of 50 plain kit rows in the same run. Targets: within 3x, and
// at most two reads per burst (the "reloads" counter).
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "internal/clock/fake_clock.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/service/print_service.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/printers_panel.h"
#include "internal/ui/shell/testing/support.h"
#include "internal/ui/toolkit/label.h"
#include "internal/ui/toolkit/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;

constexpr int kPrinters = 50;
// Tall enough that every card is in view.
constexpr toolkit::Point kView{1000, 8000};

class PrintersFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    dir_ = std::filesystem::temp_directory_path() / ("qb-printers-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    db_ = std::move(store::Open((dir_ / "bench.db").string(), logging::Discard()).value());
    if (!store::RunMigrations(ctx_, db_->DB(), logging::Discard())) std::abort();
    for (int i = 0; i < kPrinters; ++i) {
      auto added = db_->Exec(ctx_,
                             "INSERT INTO printers (id, name, address, printer_type, status, last_error) "
                             "VALUES (?, ?, ?, ?, ?, ?)",
                             fmt::format("P{:02}", i), fmt::format("Printer {:02}", i), fmt::format("Q{:02}", i),
                             i % 3 == 0 ? "receipt" : (i % 3 == 1 ? "label" : "both"),
                             i % 2 == 0 ? "online" : "offline", i % 5 == 0 ? "paper out" : "");
      if (!added) std::abort();
    }
    repo_ = std::make_shared<print::PrinterRepo>(*db_, clock_);
    service_ = std::make_unique<print::service::PrintService>(print::NewCUPSDriver(logging::Discard(), clock_), *repo_,
                                                              *bus_, logging::Discard(), std::chrono::milliseconds(0),
                                                              clock_);
    driver_ = toolkit::testing::Headless::New({.sizeDp = kView, .record = false});
  }
  void TearDown(const benchmark::State&) override {
    panel_.reset();
    service_.reset();
    repo_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

 protected:
  void Frame(const toolkit::FrameLayout& layout) {
    if (auto drawn = driver_->Frame(layout); !drawn) std::abort();
  }

  const Context ctx_ = Context::Background();
  std::filesystem::path dir_;
  clock::FakeClock clock_{std::chrono::system_clock::now()};
  std::shared_ptr<store::SQLiteStore> db_;
  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::shared_ptr<print::PrinterRepo> repo_;
  std::unique_ptr<print::service::PrintService> service_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  shell::testing::HeldTasks tasks_;
  std::shared_ptr<print_panels::PrintersPanel> panel_;
};

BENCHMARK_DEFINE_F(PrintersFixture, BM_StatusBurstAndFrame)(benchmark::State& state) {
  panel_ = print_panels::NewPrintersPanel({.printService = service_.get(),
                                           .printerRepo = repo_,
                                           .bus = bus_,
                                           .window = driver_.get(),
                                           .tasks = &tasks_});
  auto layout = [&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); };
  // The first load, and fonts baked, before the timing starts.
  for (int i = 0; i < 2; ++i) {
    Frame(layout);
    tasks_.RunAll();
  }
  std::uint64_t bursts = 0;
  const std::uint64_t readsBefore = panel_->ListReads();
  for (auto _ : state) {
    for (int i = 0; i < kPrinters; ++i) {
      if (!events::Publish(*bus_, ctx_, print::kPrinterStatusChanged,
                           print::PrinterStatusEvent{fmt::format("P{:02}", i), {}})) {
        std::abort();
      }
    }
    tasks_.RunAll();
    Frame(layout);
    ++bursts;
  }
  state.counters["reloads"] =
      static_cast<double>(panel_->ListReads() - readsBefore) / static_cast<double>(bursts == 0 ? 1 : bursts);
}
BENCHMARK_REGISTER_F(PrintersFixture, BM_StatusBurstAndFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(PrintersFixture, BM_ListReadAndPlainRows)(benchmark::State& state) {
  std::vector<print::Printer> printers;
  // One rounded box with the printer's name a row, one under the other.
  auto layout = [&](toolkit::Context& ctx) {
    const toolkit::Theme& theme = driver_->theme();
    const toolkit::Point size{ctx.constraints.max.x, 48};
    int y = 0;
    for (const print::Printer& printer : printers) {
      toolkit::Place(ctx, toolkit::Constraints::Loose(size), {0, y}, [&](toolkit::Context& row) {
        toolkit::FillRounded(row, toolkit::Rect::FromSize({}, {size.x, size.y - 4}), 8,
                             components::kLightPalette.SurfaceSubtle);
        toolkit::Place(row, toolkit::Constraints::Loose(size), {12, 8}, [&](toolkit::Context& c) {
          return toolkit::LayoutLabel(c, theme, {.sizeSp = 16, .color = components::kLightPalette.TextPrimary},
                                      printer.Name);
        });
        return toolkit::Dimensions{size};
      });
      y += size.y;
    }
  };
  for (int i = 0; i < 2; ++i) {
    printers = repo_->List(ctx_).value();
    Frame(layout);
  }
  for (auto _ : state) {
    printers = repo_->List(ctx_).value();
    Frame(layout);
  }
}
BENCHMARK_REGISTER_F(PrintersFixture, BM_ListReadAndPlainRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv,
                                 qb::bench::RatioReporter("PrintersFixture/BM_StatusBurstAndFrame",
                                                          "PrintersFixture/BM_ListReadAndPlainRows",
                                                          "status burst and 50 cards / list read and 50 plain rows"));
}
