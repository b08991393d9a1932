// The Printers screen over 50 stored printers: a burst of 50
// "printer.status.changed" events (one status poll), the list reads they
// cause, and the frame that draws the 50 cards; beside one read of the list
// and a frame of 50 plain kit rows in the same run. Targets: within 3x, and
// at most two reads per burst (the "reloads" counter).
//
// The print activity ledger over 100,000 rows (a day's mix of statuses):
// one page of the activity view, beside a primary-key read of one row and
// the same page without its index. Target: under 50 ms. The Job History
// screen's label history with 50 jobs: one frame, beside 50 plain kit rows,
// each with the operations it adds (the "ops" counter). Target: within 3x.
//
// The Print Label screen in Manual mode with every section (the custom date
// row included): one frame, beside a frame of the same fields, toggles,
// pills, steppers and buttons laid out with kit calls alone. Target: within 2x.
//
// The label preview: the input hash of a filled form, beside one fmt::format
// of the same values (target: within 2x); the preview's render and decode of
// the default 60 x 40 mm label, beside RenderLabel of the same label alone
// (target: within 1.5x).
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/frame_timing.h"
#include "bench/ratio_reporter.h"
#include "internal/clock/fake_clock.h"
#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/labels/label_render.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/service/print_service.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/inputs/stepper.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/panels/print/history/history_panel.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_preview.h"
#include "internal/ui/panels/print/printers/printers_panel.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace {

using namespace qb;

// Sets both the rows SetUp stores and the events in one burst, so each stored printer gets one
// status event a burst. The plain-row baseline takes its row count from the repository and follows
// by itself. The ids built from it run P00 to P49, and the ledger and the label jobs use the same
// ids through `i % kPrinters`.
constexpr int kPrinters = 50;
// Tall enough that every card is in view.
constexpr toolkit::Point kView{1000, 8000};

// Google Benchmark calls SetUp and TearDown around each run of a benchmark body, the short trial
// runs that settle the iteration count included, and the same fixture object serves them all. What
// a run changes must therefore be dropped in TearDown or replaced in SetUp, or the next run starts
// from other data. SetUp works in the order of need: directory, database, schema, rows, then the
// objects built over them.
class PrintersFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    // The process id keeps two bench processes running at once out of each other's database.
    // Within one process the path is the same for each run, so TearDown has to remove the
    // directory before the next SetUp inserts the same ids again.
    dir_ = std::filesystem::temp_directory_path() / ("qb-printers-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    db_ = std::move(store::Open((dir_ / "bench.db").string(), logging::Discard()).value());
    // A step that fails here ends the process, so no time is ever reported for a half-filled
    // database.
    if (!store::RunMigrations(ctx_, db_->DB(), logging::Discard())) std::abort();
    // The remainders mix the cards: 17 receipt, 17 label and 16 both, half of them online, and ten
    // with an error text. Printer 10, for example, is a label printer (10 % 3 = 1), online and out
    // of paper, while printer 5 takes both kinds, is offline and is out of paper too.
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
  // Users go before what they use. The panel was given the raw pointer `service_.get()`, so it is
  // let go while the service still lives; the service and the repository follow, then the database
  // they were built on. The directory goes last, once the fixture has let go of the database file
  // in it.
  void TearDown(const benchmark::State&) override {
    panel_.reset();
    service_.reset();
    repo_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

 protected:
  // Draws one frame through the headless driver and aborts if it can't be drawn, so a broken
  // layout can't show up as a fast one.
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
  // Work the panels hand over waits here until a benchmark calls RunAll. That puts the list reads
  // at a fixed point on the benchmark's own thread, where they are timed or left out on purpose.
  shell::testing::HeldTasks tasks_;
  std::shared_ptr<print_panels::PrintersPanel> panel_;
};

BENCHMARK_DEFINE_F(PrintersFixture, BM_StatusBurstAndFrame)(benchmark::State& state) {
  // The panel gets the fixture's own bus, so the events published in the loop reach it, and the
  // fixture's held tasks, so the loop decides when its reads run. It is kept in a member and not a
  // local so that TearDown can release it ahead of the service.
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
  // Taken after the warm-up rounds, so the first load is not charged to the bursts.
  const std::uint64_t readsBefore = panel_->ListReads();
  for (auto _ : state) {
    // One event for each stored printer, with ids formatted as SetUp formatted them. All are
    // published before any held task runs, which is what lets the panel answer many events with
    // few reads.
    for (int i = 0; i < kPrinters; ++i) {
      if (!events::Publish(*bus_, ctx_, print::kPrinterStatusChanged,
                           print::PrinterStatusEvent{fmt::format("P{:02}", i), {}})) {
        std::abort();
      }
    }
    // Held work runs before the frame, so reads already waiting fall inside the timed part and
    // ahead of the drawing. With the two lines swapped, the frame would be drawn before those
    // reads had run.
    tasks_.RunAll();
    Frame(layout);
    ++bursts;
  }
  // Average list reads for one burst: 300 further reads over 150 bursts give 2.0. The divisor
  // becomes 1 when the loop ran no iteration, which gives 0 and not a division by zero.
  state.counters["reloads"] =
      static_cast<double>(panel_->ListReads() - readsBefore) / static_cast<double>(bursts == 0 ? 1 : bursts);
}
BENCHMARK_REGISTER_F(PrintersFixture, BM_StatusBurstAndFrame)->Unit(benchmark::kMicrosecond);

// One rounded box with the name a row, one under the other: the plain kit rows.
template <typename Row>
void plainRows(toolkit::Context& ctx, const toolkit::Theme& theme, const std::vector<Row>& rows,
               std::string Row::*name) {
  // Each row is as wide as the space allows and 48 high. The box takes 44 of that, leaving a gap
  // of 4 before the next one, so rows start at 0, 48, 96 and so on, and 50 of them end at 2400.
  const toolkit::Point size{ctx.constraints.max.x, 48};
  int y = 0;
  for (const Row& item : rows) {
    toolkit::Place(ctx, toolkit::Constraints::Loose(size), {0, y}, [&](toolkit::Context& row) {
      toolkit::FillRounded(row, toolkit::Rect::FromSize({}, {size.x, size.y - 4}), 8,
                           components::kLightPalette.SurfaceSubtle);
      toolkit::Place(row, toolkit::Constraints::Loose(size), {12, 8}, [&](toolkit::Context& c) {
        // `name` is a pointer to a member, so the same rows can be drawn from any struct with a
        // std::string field, without copying the texts into a list first.
        return toolkit::LayoutLabel(c, theme, {.sizeSp = 16, .color = components::kLightPalette.TextPrimary},
                                    item.*name);
      });
      // Reports the fixed row size whatever the label measured, so a long name does not change the
      // row's height.
      return toolkit::Dimensions{size};
    });
    y += size.y;
  }
}

// The baseline for the status burst: one direct read of the same 50 printers and one frame of
// simple rows, with no panel, events or held tasks between them.
BENCHMARK_DEFINE_F(PrintersFixture, BM_ListReadAndPlainRows)(benchmark::State& state) {
  std::vector<print::Printer> printers;
  // Captures `printers` by reference, so each frame draws the list assigned just before it. The
  // vector must outlive the frames, which it does as a local of this body.
  auto layout = [&](toolkit::Context& ctx) { plainRows(ctx, driver_->theme(), printers, &print::Printer::Name); };
  // Both rounds do the same read and frame as the timed loop, so first-use costs such as baking
  // the fonts are paid before timing, as in the burst benchmark.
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

// One label printer stored; the screen over an unstarted spooler.
class LabelFixture : public PrintersFixture {
 public:
  void SetUp(const benchmark::State& state) override {
    // The base goes first, since the job repository and the spooler below are built from its
    // database, printer repository and bus.
    PrintersFixture::SetUp(state);
    jobs_ = std::make_unique<print::JobRepo>(*db_, clock_);
    spooler_ = std::make_unique<print::Spooler>(*jobs_, *repo_, print::NewCUPSDriver(logging::Discard(), clock_),
                                                nullptr, *bus_, logging::Discard(), print::SpoolerConfig{}, clock_);
  }
  void TearDown(const benchmark::State& state) override {
    // The label panel holds the raw pointer `spooler_.get()`, so it goes before the spooler, and
    // the spooler before the job repository it was built on. The base comes last because it closes
    // the database under all three.
    label_.reset();
    spooler_.reset();
    jobs_.reset();
    PrintersFixture::TearDown(state);
  }

 protected:
  std::unique_ptr<print::JobRepo> jobs_;
  std::unique_ptr<print::Spooler> spooler_;
  // A queue apart from `tasks_`. The benchmark passes it to the panel but never runs it, so work
  // the panel puts here is no part of the timed frames.
  shell::testing::HeldTasks writes_;
  std::shared_ptr<print_panels::LabelPanel> label_;
};

BENCHMARK_DEFINE_F(LabelFixture, BM_LabelScreenFrame)(benchmark::State& state) {
  // The configuration starts the screen in custom date mode, so the day, month and year row is
  // laid out. The kit form has those three steppers too; without the setting, the two sides would
  // not draw the same widgets.
  label_ = print_panels::NewLabelPanel(
      {.spooler = spooler_.get(),
       .printerRepo = repo_,
       .bus = bus_,
       .window = driver_.get(),
       .cfg = config::NewProvider({{"print.date_mode", std::string("custom")}}, ""),
       .tasks = &tasks_,
       .writes = &writes_,
       .clock = &clock_});
  auto layout = [&](toolkit::Context& ctx) { label_->Layout(ctx, driver_->theme()); };
  // The first frame and the held tasks come before TimeFrames, so the timed frames draw a screen
  // whose printer list is loaded.
  Frame(layout);
  tasks_.RunAll();  // the printer list
  bench::TimeFrames(state, *driver_, layout);
}
BENCHMARK_REGISTER_F(LabelFixture, BM_LabelScreenFrame)->Unit(benchmark::kMicrosecond);

// The screen's widgets, filled as it fills them, one section after another.
struct KitLabelForm {
  KitLabelForm() {
    // The description is the one field that may run over several lines; the other three are set to
    // a single line.
    for (auto* field : {&name, &price, &title, &description}) field->Editor.SetSingleLine(field != &description);
    name.Label = "Product Name";
    price.Label = "Price";
    title.Label = "Label Title";
    description.Label = "Label Description";
    // The tuples hold pointers to the member dropdowns, so the assignments in the loop change the
    // form itself although the bindings are copies. Each dropdown shows its first entry, which
    // needs every list to have at least one.
    for (auto [dropdown, label, items] :
         {std::tuple{&currency, "Currency", std::vector<std::string>{"NGN", "USD", "EUR", "GBP"}},
          std::tuple{&barcode, "Barcode Type", std::vector<std::string>{"None", "Code 128", "EAN-13", "QR"}},
          std::tuple{&layout, "Layout", std::vector<std::string>{"Column", "Side-by-Side"}},
          std::tuple{&printer, "Printer", std::vector<std::string>{"Shelf"}}}) {
      dropdown->Label = label;
      dropdown->Items = items;
      dropdown->Selected = 0;
    }
    showPrice.Label = "Show price on label";
    includeDate.Label = "Include print date";
    showPrice.Value = includeDate.Value = true;
    // Value, lowest and highest for each stepper, with each value inside its own range. The date
    // comes to 5 March 2027, and the years run from 2027 to 2032 as fixed numbers, so the form
    // does not depend on the day of the run.
    for (auto [stepper, value, min, max] : {std::tuple{&day, 5, 1, 31}, std::tuple{&month, 3, 1, 12},
                                            std::tuple{&year, 2027, 2027, 2032}, std::tuple{&copies, 1, 1, 999}}) {
      stepper->Value = value;
      stepper->Min = min;
      stepper->Max = max;
    }
  }

  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
    // Captions are drawn at 12/16 of the theme's text size: a theme size of 16 gives 12.
    auto caption = [&](toolkit::Context& c, std::string_view text) {
      return toolkit::LayoutLabel(c, theme, {.sizeSp = theme.textSize * 12 / 16, .color = theme.palette.fg}, text);
    };
    // The left side, with its children in the order they appear down the page. A widget added to
    // the real screen's form needs its counterpart here, or the ratio starts to compare different
    // amounts of work.
    auto column = [&](toolkit::Context& c) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          c, {toolkit::Rigid([&](toolkit::Context& r) { return name.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return currency.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return price.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return components::SectionHeader(r, theme, "LABEL"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return title.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return description.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return components::SectionHeader(r, theme, "BARCODE"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return barcode.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return components::SectionHeader(r, theme, "LABEL OPTIONS"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return showPrice.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return includeDate.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return components::PillButton(r, theme, today, "Today"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return components::PillButtonGhost(r, theme, custom, "Custom"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return caption(r, "Day"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return day.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return caption(r, "Month"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return month.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return caption(r, "Year"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return year.Layout(r, theme); })});
    };
    // The right side: the print settings, the copies and the buttons, stacked in the same way.
    auto settings = [&](toolkit::Context& c) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          c, {toolkit::Rigid([&](toolkit::Context& r) { return components::SectionHeader(r, theme, "PRINT SETTINGS"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return layout.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return printer.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return components::GhostButton(r, theme, refresh, "Refresh"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return caption(r, "Copies:"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return copies.Layout(r, theme); }),
              toolkit::Rigid([&](toolkit::Context& r) { return components::PrimaryButton(r, theme, print, "Print"); }),
              toolkit::Rigid([&](toolkit::Context& r) { return components::GhostButton(r, theme, clear, "Clear Form"); })});
    };
    return components::PageScaffold(ctx, theme,
                                    {.Kicker = "PRINT",
                                     .Title = "Print label",
                                     .Subtitle = "Build product, material, asset, or manual labels with a live preview.",
                                     .Action = {}},
                                    [&](toolkit::Context& c) {
                                      // Both sides have weight 1, so they share the width equally.
                                      return toolkit::Flex{}.Layout(c, {toolkit::Flexed(1, column), toolkit::Flexed(1, settings)});
                                    });
  }

  // The widgets are members because they carry state from one frame to the next, such as the
  // editor, the selected entry and the stepper value. One form therefore serves all frames of a
  // run, and Layout is not const.
  components::TextField name, price, title, description;
  components::Dropdown currency, barcode, layout, printer;
  components::Toggle showPrice, includeDate;
  components::Stepper day, month, year, copies;
  toolkit::Clickable today, custom, refresh, print, clear;
};

BENCHMARK_DEFINE_F(LabelFixture, BM_LabelKitFrame)(benchmark::State& state) {
  // Built once, ahead of TimeFrames, so filling the lists and labels is not counted in the frame
  // time. The benchmark uses the label fixture although it needs only the driver, which gives both
  // sides of the pair the same window size and setup.
  KitLabelForm form;
  bench::TimeFrames(state, *driver_, [&](toolkit::Context& ctx) { form.Layout(ctx, driver_->theme()); });
}
BENCHMARK_REGISTER_F(LabelFixture, BM_LabelKitFrame)->Unit(benchmark::kMicrosecond);

// A product label as staff fill it in, with a batch and a custom date.
print_panels::PreviewInputs filledInputs() {
  // These 17 values feed both the hash and the fmt::format benchmark, so the two handle the same
  // input. A field added here should also go into the format call, which names each one by hand.
  return {.productName = "Organic Honey 500g",
          .price = "1250",
          .currency = 1,
          .title = "Wildflower honey",
          .description = "Raw, unfiltered. Best before 12 months.",
          .barcode = 2,
          .layout = 0,
          .barcodeValue = "6151234567890",
          .logoBytes = 4096,
          .batch = 0,
          .includePrintDate = true,
          .batchMode = print_panels::BatchMode::kExisting,
          .showPrice = true,
          .dateMode = print_panels::DateMode::kCustom,
          .day = 5,
          .month = 3,
          .year = 2027};
}

void BM_PreviewInputHash(benchmark::State& state) {
  const print_panels::PreviewInputs inputs = filledInputs();
  for (auto _ : state) {
    // The string is made and destroyed within the iteration, so its memory cost is timed here just
    // as it is in the format baseline.
    std::string hash = print_panels::inputHash(inputs);
    benchmark::DoNotOptimize(hash);
  }
}
BENCHMARK(BM_PreviewInputHash);

void BM_FormatOfTheSameValues(benchmark::State& state) {
  const print_panels::PreviewInputs in = filledInputs();
  for (auto _ : state) {
    // One placeholder for each of the 17 values, giving a text that begins "Organic Honey
    // 500g|1250|1|Wildflower honey|". The two modes are cast to int because fmt does not format
    // plain enum types by itself.
    std::string text = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", in.productName, in.price,
                                   in.currency, in.title, in.description, in.barcode, in.layout, in.barcodeValue,
                                   in.logoBytes, in.batch, in.includePrintDate, static_cast<int>(in.batchMode),
                                   in.showPrice, static_cast<int>(in.dateMode), in.day, in.month, in.year);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatOfTheSameValues);

const print::Renderer& sharedRenderer() {
  // Created on the first call and kept until the program ends, so the returned reference stays
  // valid and both label benchmarks draw with the same renderer. The first call comes from
  // defaultLabel, outside any timed loop.
  static const std::shared_ptr<print::Renderer> renderer = *print::NewRenderer();
  return *renderer;
}

// The filled form's label on the label drawn without a printer, drawn once
// untimed so that neither run pays for the fonts' first use.
print_panels::PreviewRequest defaultLabel() {
  print_panels::LabelFormValues form{.productName = "Organic Honey 500g",
                                     .price = "1250",
                                     .description = "Raw, unfiltered. Best before 12 months.",
                                     .barcodeValue = "6151234567890",
                                     .currency = 1,
                                     .barcode = 2,
                                     .batchNumber = "B-0042"};
  // The print date is passed in as 5 March 2027 and not read from a clock, so the label is the
  // same on any day the bench is run. A form that gives no payload aborts.
  auto payload = print_panels::buildPayload(form, std::chrono::year{2027} / 3 / 5);
  if (!payload) std::abort();
  print_panels::PreviewRequest label{.payload = std::move(*payload), .spec = print_panels::previewSpec({}, -1, false)};
  // The result of this draw is thrown away. Besides warming the fonts, it proves that the label
  // can be drawn before either benchmark starts its loop.
  if (!print::RenderLabel(sharedRenderer(), label.payload, label.spec)) std::abort();
  return label;
}

void BM_PreviewRenderAndDecode(benchmark::State& state) {
  // Prepared before the loop, so building the payload and the warm-up draw stay out of the time.
  // The baseline prepares an equal label the same way, which leaves the preview's own work on top
  // of RenderLabel as the difference.
  const print_panels::PreviewRequest label = defaultLabel();
  const logging::Logger logger = logging::Discard();
  for (auto _ : state) {
    auto image = print_panels::renderPreview(sharedRenderer(), label, logger);
    if (!image) state.SkipWithError("preview not drawn");
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_PreviewRenderAndDecode)->Unit(benchmark::kMillisecond);

void BM_RenderLabelAlone(benchmark::State& state) {
  const print_panels::PreviewRequest label = defaultLabel();
  for (auto _ : state) {
    auto png = print::RenderLabel(sharedRenderer(), label.payload, label.spec);
    if (!png) state.SkipWithError(png.error().Message().c_str());
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_RenderLabelAlone)->Unit(benchmark::kMillisecond);
// The operations one frame of `layout` adds for the final pass to walk.
double opsOfFrame(toolkit::testing::Headless& driver, const toolkit::FrameLayout& layout) {
  // The context exists only while the driver draws, so the layout is wrapped and the size of the
  // operation list is read right after it returns, still inside the frame. Callers use this after
  // TimeFrames, which keeps the extra frame out of the measured time.
  std::uint32_t ops = 0;
  auto counted = [&](toolkit::Context& ctx) {
    layout(ctx);
    ops = ctx.ops->Size();
  };
  if (auto drawn = driver.Frame(counted); !drawn) std::abort();
  return ops;
}

// The ledger over 100,000 rows of one day, stored as the ledger stores
// them, and 50 label jobs for the label history.
class HistoryFixture : public PrintersFixture {
 public:
  // Goes with the 864 ms step in addLedgerRows: 100,000 × 0.864 s is 86,400 s, exactly one day.
  // Change one and the other has to follow if the rows are still to span a day.
  static constexpr int kLedgerRows = 100'000;
  static constexpr int kJobs = 50;

  void SetUp(const benchmark::State& state) override {
    PrintersFixture::SetUp(state);
    receipts_ = std::make_unique<print::ReceiptJobRepo>(*db_, clock_);
    jobs_ = std::make_shared<print::JobRepo>(*db_, clock_);
    // The activity ledger and the spooler get the same driver. Both are also built from `jobs_`,
    // and the activity from `receipts_`, so the repositories have to exist first; TearDown goes
    // through them in the reverse order.
    auto driver = print::NewCUPSDriver(logging::Discard(), clock_);
    activity_ = std::make_unique<print::Activity>(*db_, driver, print::CaptureFunc{}, clock_,
                                                  print::SpoolerQueues{.Receipts = *receipts_, .Labels = *jobs_},
                                                  logging::Discard());
    spooler_ = std::make_unique<print::Spooler>(*jobs_, *repo_, driver, nullptr, *bus_, logging::Discard(),
                                                print::SpoolerConfig{}, clock_);
  }
  void TearDown(const benchmark::State& state) override {
    history_.reset();
    spooler_.reset();
    activity_.reset();
    jobs_.reset();
    receipts_.reset();
    PrintersFixture::TearDown(state);
  }

 protected:
  // Most of a day's work is done; some waits, is held or failed.
  void addLedgerRows() {
    // Picked by `i % 10`, so half of the rows are completed and each of the other five statuses
    // gets a tenth: 50,000 completed and 10,000 each of the rest.
    static constexpr const char* kStatuses[] = {"completed", "completed", "completed", "completed", "submitted",
                                                "completed", "failed",    "queued",    "held",      "cancelled"};
    static constexpr const char* kKinds[] = {"receipt", "label", "station_ticket", "shipping_label"};
    // All the inserts share one transaction. Without it SQLite would commit each of the 100,000
    // rows on its own, and filling the ledger would take far longer.
    if (!db_->Exec(ctx_, "BEGIN")) std::abort();
    const auto start = std::chrono::floor<std::chrono::seconds>(clock_.Now()) - std::chrono::hours(24);
    for (int i = 0; i < kLedgerRows; ++i) {
      // Rows are 0.864 s apart, starting 24 hours before the fake clock's time. Stored times are
      // cut to whole seconds, so some neighbours share one: rows 0 and 1 both get second 0, row 2
      // (1.728 s) gets second 1. The last row lies 0.864 s before the end of the day.
      const auto at = start + std::chrono::milliseconds(864) * i;
      const std::string when = timetext::FormatSQLite(std::chrono::floor<std::chrono::seconds>(at));
      // Row 7, for example, becomes job J000007 in the receipt queue with kind shipping_label (7 %
      // 4 = 3), order A2, printer P07 and status queued. Only the rows of kind "label" go to the
      // label queue, and three rows in a row share an order.
      auto added = db_->Exec(ctx_,
                             "INSERT INTO print_activity (job_id, queue, kind, order_id, printer_id, status, "
                             "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                             fmt::format("J{:06}", i), i % 4 == 1 ? "label" : "receipt", kKinds[i % 4],
                             fmt::format("A{}", i / 3), fmt::format("P{:02}", i % kPrinters), kStatuses[i % 10], when,
                             when);
      if (!added) std::abort();
    }
    if (!db_->Exec(ctx_, "COMMIT")) std::abort();
  }

  std::unique_ptr<print::ReceiptJobRepo> receipts_;
  std::shared_ptr<print::JobRepo> jobs_;
  std::unique_ptr<print::Activity> activity_;
  std::unique_ptr<print::Spooler> spooler_;
  std::shared_ptr<print_panels::HistoryPanel> history_;
};

BENCHMARK_DEFINE_F(HistoryFixture, BM_ActivityPage)(benchmark::State& state) {
  // Filled here and not in SetUp, so the label history benchmarks of the same fixture don't wait
  // for 100,000 inserts. It runs before the loop and is not timed.
  addLedgerRows();
  for (auto _ : state) {
    auto page = activity_->Page(ctx_, "", 0);
    // A full page has 200 rows. Checking this in each round keeps an empty or short page from
    // passing as a quick read.
    if (!page || page->size() != 200) std::abort();
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK_REGISTER_F(HistoryFixture, BM_ActivityPage)->Unit(benchmark::kMillisecond);

// The same page with the page's index dropped: the whole ledger sorted.
BENCHMARK_DEFINE_F(HistoryFixture, BM_ActivityPageSorted)(benchmark::State& state) {
  addLedgerRows();
  // Dropped after the same fill as in BM_ActivityPage, so the index is the only difference between
  // the two. The database is deleted in TearDown, so the other benchmarks still get theirs from
  // the migrations.
  if (!db_->Exec(ctx_, "DROP INDEX print_activity_page")) std::abort();
  for (auto _ : state) {
    auto page = activity_->Page(ctx_, "", 0);
    if (!page || page->size() != 200) std::abort();
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK_REGISTER_F(HistoryFixture, BM_ActivityPageSorted)->Unit(benchmark::kMillisecond);

// The baseline for both activity page benchmarks: a read of one status from a ledger filled in the
// same way, so the table is as large on both sides of each ratio.
BENCHMARK_DEFINE_F(HistoryFixture, BM_LedgerRowByKey)(benchmark::State& state) {
  addLedgerRows();
  int i = 0;
  for (auto _ : state) {
    std::string status;
    auto read = db_->QueryRow(ctx_, "SELECT status FROM print_activity WHERE job_id = ?",
                              fmt::format("J{:06}", (i++ * 7919) % kLedgerRows))
                    .Scan(status);
    if (!read) std::abort();
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK_REGISTER_F(HistoryFixture, BM_LedgerRowByKey)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(HistoryFixture, BM_LabelHistoryFrame)(benchmark::State& state) {
  for (int i = 0; i < kJobs; ++i) {
    // Each job has its own idempotency key, k0 to k49, so that none is taken for a repeat of
    // another, and a printer id that SetUp stored. Copies go 1, 2, 3 and round again; even jobs
    // belong to "batch-1" and odd ones to no batch.
    print::SubmitRequest job{.IdempotencyKey = fmt::format("k{}", i),
                             .PrinterID = fmt::format("P{:02}", i % kPrinters),
                             .Payload = {.ProductName = fmt::format("Product {:02}", i), .BatchNumber = "B-1"},
                             .Copies = 1 + i % 3,
                             .BatchID = i % 2 == 0 ? "batch-1" : ""};
    if (!spooler_->Submit(ctx_, job)) std::abort();
  }
  history_ = print_panels::NewHistoryPanel({.jobRepo = jobs_,
                                            .spooler = spooler_.get(),
                                            .bus = bus_,
                                            .window = driver_.get(),
                                            .tasks = &tasks_,
                                            .clock = &clock_});
  history_->SetActivity(activity_.get());
  auto layout = [&](toolkit::Context& ctx) { history_->Layout(ctx, driver_->theme()); };
  // Into the label history, its jobs loaded, before the timing starts.
  Frame(layout);
  tasks_.RunAll();
  // A fixed spot in the window, so it depends on where the panel draws its options. If they move
  // and the click misses, the check on the view below ends the run before anything is timed.
  driver_->Click({200, 20});  // the "Label history" option
  // Frames and held tasks take turns because work a frame hands over runs only in RunAll, and what
  // it loads can be drawn no sooner than the next frame.
  for (int i = 0; i < 3; ++i) {
    Frame(layout);
    tasks_.RunAll();
  }
  // Makes sure that the timed frames show the label history with all 50 jobs, and not the activity
  // view or a list still loading.
  if (history_->view() != "labels" || history_->jobs().size() != kJobs) std::abort();
  bench::TimeFrames(state, *driver_, layout);
  state.counters["ops"] = opsOfFrame(*driver_, layout);
}
BENCHMARK_REGISTER_F(HistoryFixture, BM_LabelHistoryFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(HistoryFixture, BM_LabelHistoryPlainRows)(benchmark::State& state) {
  // Printer is used only as a struct with a Name for plainRows; nothing is read from the database.
  // The names match the product names of the jobs in BM_LabelHistoryFrame, so both sides draw the
  // same 50 texts.
  std::vector<print::Printer> rows(kJobs);
  for (int i = 0; i < kJobs; ++i) rows[static_cast<std::size_t>(i)].Name = fmt::format("Product {:02}", i);
  auto layout = [&](toolkit::Context& ctx) { plainRows(ctx, driver_->theme(), rows, &print::Printer::Name); };
  bench::TimeFrames(state, *driver_, layout);
  state.counters["ops"] = opsOfFrame(*driver_, layout);
}
BENCHMARK_REGISTER_F(HistoryFixture, BM_LabelHistoryPlainRows)->Unit(benchmark::kMicrosecond);

}  // namespace

// Each entry gives the measured benchmark, its baseline and the text for their ratio. The names
// must match the registered ones exactly, with the fixture's name and a slash in front for fixture
// benchmarks, so renaming a benchmark means changing it here too. BM_LedgerRowByKey is the
// baseline of two entries, and both sides of each pair are registered with the same time unit.
int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"PrintersFixture/BM_StatusBurstAndFrame", "PrintersFixture/BM_ListReadAndPlainRows",
                                 "status burst and 50 cards / list read and 50 plain rows"},
                                {"LabelFixture/BM_LabelScreenFrame", "LabelFixture/BM_LabelKitFrame",
                                 "label screen frame / the same widgets with kit calls"},
                                {"BM_PreviewInputHash", "BM_FormatOfTheSameValues",
                                 "preview input hash / one fmt::format of the same values"},
                                {"BM_PreviewRenderAndDecode", "BM_RenderLabelAlone",
                                 "preview render and decode / RenderLabel alone"},
                                {"HistoryFixture/BM_ActivityPage", "HistoryFixture/BM_LedgerRowByKey",
                                 "activity page of 100,000 rows / one row by its key"},
                                {"HistoryFixture/BM_ActivityPageSorted", "HistoryFixture/BM_LedgerRowByKey",
                                 "activity page sorted without its index / one row by its key"},
                                {"HistoryFixture/BM_LabelHistoryFrame", "HistoryFixture/BM_LabelHistoryPlainRows",
                                 "label history frame with 50 jobs / 50 plain kit rows"}}));
}
