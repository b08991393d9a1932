/*
 * Shoots the job history and shipping label screens in a list of states, all over one window,
 * database and set of fakes. HistoryStage::New sets the clock, adds two printers, wires spooler,
 * ledger and fake driver together, and pairs a connect module with a fake backend. Shoot stores
 * the sample jobs the first time a scene wants them, then takes the path for the scene's screen.
 * Each path registers a new panel with the window, drives it headlessly and shoots both palettes.
 * Database rows carry over between scenes while panel state does not, so the order of the scenes
 * matters.
 */
#include "tests/screens/history_scenes.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/platform/key_store.h"
#include "internal/platform/testing/recording_desktop.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/panels/print/history/history_panel.h"
#include "internal/ui/panels/print/shipping/shipping_panel.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"
#include "tests/screens/scene_hands.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

constexpr toolkit::Point kHistorySizeDp{1280, 1100};

// A scene with jobs off has to stand ahead of those with it on: it does not store the rows, but it
// does not remove them either. jobs is on unless a scene says otherwise, the shipping scenes
// included.
constexpr HistoryScene kHistoryScenes[] = {
    {.name = "history-labels-empty", .jobs = false},
    {.name = "history-labels"},
    {.name = "history-labels-expanded", .expanded = true},
    {.name = "history-labels-voided", .filter = "Voided"},
    {.name = "history-activity", .view = "activity"},
    {.name = "history-activity-confirm", .view = "activity", .confirm = true},
    {.name = "history-activity-paused-printer", .view = "activity", .printer = "Back counter"},
    {.name = "shipping-labels", .screen = "print_shipping"},
    {.name = "shipping-no-printer", .screen = "print_shipping", .labelPrinter = false},
    {.name = "shipping-unpaired", .screen = "print_shipping", .paired = false},
    {.name = "shipping-printing", .screen = "print_shipping", .printing = true},
};

// Submits one label job and returns the first ID. extra is a copy, and the fields set here win
// over the caller's while the others stay: the first honey job keeps its BatchNumber B-0427 and
// gets its ProductName from name. The idempotency key comes from the name too, as in gallery-Gift
// tag, so two jobs need two names.
Result<std::string> queueJob(print::Spooler& spooler, const std::string& name, int copies, const std::string& printer,
                          print::SubmitRequest extra = {}) {
  extra.IdempotencyKey = "gallery-" + name;
  extra.PrinterID = printer;
  extra.Payload.ProductName = name;
  extra.Copies = copies;
  auto ids = spooler.Submit(Context::Background(), extra);
  if (!ids) return Fail(ids.error());
  // front on an empty list is undefined, so a submit that yields no job becomes a failure.
  if (ids->empty()) return Fail("gallery: no job for " + name);
  return ids->front();
}

}  // namespace

std::span<const HistoryScene> HistoryScenes() { return kHistoryScenes; }

// The bus outlives the stage, whose window holds the screens until the next
// scene replaces them: they unsubscribe as they go.
class HistoryParts {
 public:
  std::shared_ptr<events::testing::RecordingBus> bus = std::make_shared<events::testing::RecordingBus>();
  testsupport::TempDir dir;
  std::unique_ptr<ScreenStage> stage;
  std::shared_ptr<print::PrinterRepo> printers;
  std::shared_ptr<print::JobRepo> jobs;
  std::shared_ptr<print::testing::FakeDriver> driver = std::make_shared<print::testing::FakeDriver>();
  std::unique_ptr<print::testing::LedgerUnderTest> activity;
  std::unique_ptr<print::Spooler> spooler;  // never started: its jobs stay where the stage puts them
  std::unique_ptr<fakes::HttpFake> backend;
  std::shared_ptr<connect::Module> connect;
  platform::testing::RecordingDesktop desktop;
  std::unique_ptr<toolkit::testing::Headless> ui;
  shell::testing::HeldTasks tasks;
  bool stored = false;

  // Label jobs of every status, held and confirmed ledger rows.
  Status storeWork() {
    const Context ctx = Context::Background();
    // The steps below add up to 2 × 41 + 8 × 97 = 858 s on the stage's clock, which spreads the
    // rows over time rather than giving them one moment.
    auto step = [&](std::chrono::seconds by) { stage->Clock().Advance(by); };
    struct Job {
      std::string name;
      std::string status;
      int copies = 1;
      print::SubmitRequest extra{};
    };
    // status names the steps to take rather than the value stored: part-voided and
    // printed-shipping both go through printed, and pending matches no step, so that job stays as
    // submitted.
    const Job made[] = {
        {"Wildflower Honey 500g", "printed", 3, {.Payload = {.BatchNumber = "B-0427"}, .BatchID = "b-427"}},
        {"Oat Bar (box of 12)", "retrying", 1, {.PrintDate = "2027-03-05"}},
        {"Manuka Honey 250g", "failed", 2},
        {"Shelf edge: Pantry", "pending"},
        {"Gift tag", "voided", 5},
        {"Jar lid", "part-voided", 4},
        {"Courier label", "printed-shipping", 1, {.ItemType = "shipping_label"}},
        {"Price sticker", "unconfirmed"},
    };
    // Two one-shot outputs: one the scheduler still holds, one it completed.
    for (const auto& [order, ref] : {std::pair{"shipment:SH-1042", "ref-1"}, std::pair{"shipment:SH-1043", "ref-2"}}) {
      step(std::chrono::seconds(41));
      // The callback prints nothing and returns a fixed reference, the key under which the
      // driver's state is set before Monitor is called.
      auto printed = activity->PrintExternal(ctx, "shipping_label", order, "P1", "Zebra_ZD420", {.Copies = 1},
                                             [ref](const Context&, const print::PrintOpts&) -> Result<std::string> {
                                               return std::string(ref);
                                             });
      if (!printed) return printed;
    }
    driver->job_states["ref-1"] = std::string("submitted");
    driver->job_states["ref-2"] = std::string("completed");
    if (auto monitored = activity->Monitor(ctx); !monitored) return monitored;
    // Held on the paused back counter.
    if (auto paused = activity->Pause(ctx, "P2", true); !paused) return paused;
    // The printer is paused before this job is queued. The spooler never runs, so the ledger is
    // asked about the job by hand; the call is made for its effect on the ledger, and the answer
    // is dropped.
    auto held = queueJob(*spooler, "Back counter tag", 1, "P2");
    if (!held) return Fail(held.error());
    (void)activity->CanProcess(ctx, *held, "label", "P2", stage->Clock().Now(), false);
    for (const Job& job : made) {
      auto id = queueJob(*spooler, job.name, job.copies, "P1", job.extra);
      if (!id) return Fail(id.error());
      step(std::chrono::seconds(97));
      // Voiding comes after printing, so a job to be voided is moved to printed first. Jar lid,
      // queued with 4 copies, becomes printed and is then partly voided with 1.
      if (job.status == "printed" || job.status == "voided" || job.status == "part-voided" ||
          job.status == "printed-shipping") {
        if (auto moved = jobs->UpdateStatus(ctx, *id, "printed", ""); !moved) return moved;
      }
      if (job.status == "voided") {
        if (auto voided = spooler->VoidJob(ctx, *id, "Wrong price"); !voided) return voided;
      }
      if (job.status == "part-voided") {
        if (auto voided = spooler->PartialVoidJob(ctx, *id, 1, "Smudged"); !voided) return voided;
      }
      if (job.status == "retrying" || job.status == "unconfirmed") {
        if (auto counted = jobs->IncrementAttempts(ctx, *id, std::nullopt); !counted) return counted;
        if (auto moved = jobs->UpdateStatus(ctx, *id, job.status, "printer offline"); !moved) return moved;
      }
      // The expanded scene opens this job's row by its name, so it needs an error to show.
      if (job.status == "failed") {
        if (auto moved = jobs->UpdateStatus(
                ctx, *id, "failed", "lp failed: exit status 1, output: lp: Destination \"Shelf\" is not accepting jobs.");
            !moved) {
          return moved;
        }
      }
    }
    stored = true;
    return Ok();
  }
};

Result<std::unique_ptr<HistoryStage>> HistoryStage::New(const StageLook& look) {
  auto stage = ScreenStage::New(kHistorySizeDp, look);
  if (!stage) return Fail(stage.error());
  std::unique_ptr<HistoryStage> made(new HistoryStage());
  made->parts_ = std::make_unique<HistoryParts>();
  HistoryParts& p = *made->parts_;
  p.stage = std::move(*stage);
  const std::shared_ptr<store::SQLiteStore>& db = p.stage->Database();
  // 10:00 on the day that Oat Bar's PrintDate names. It is set before the rows are stored and
  // before the backend's created time, 07:00 that day, is derived from it.
  p.stage->Clock().Set(std::chrono::sys_days{std::chrono::year{2027} / 3 / 5} + std::chrono::hours(10));
  // The IDs P1 and P2 are used as literals in the other methods, and the name Back counter is what
  // the paused printer scene chooses.
  if (auto added = db->Exec(Context::Background(),
                            "INSERT INTO printers (id, name, address, printer_type, label_width_mm, label_height_mm, "
                            "dpi) VALUES ('P1', 'Shelf labels', 'Zebra_ZD420', 'label', 60, 40, 203), "
                            "('P2', 'Back counter', 'Zebra_Back', 'both', 60, 40, 203)");
      !added) {
    return FailWrap(added.error(), "add printers");
  }
  p.printers = std::make_shared<print::PrinterRepo>(*db, p.stage->Clock());
  p.jobs = std::make_shared<print::JobRepo>(*db, p.stage->Clock());
  p.activity = std::make_unique<print::testing::LedgerUnderTest>(
      *db, p.driver,
      [] { return print::Attribution{.StoreID = "S1", .DeviceID = "D1", .StaffID = "U7", .StaffName = "Ada Obi"}; },
      p.stage->Clock());
  p.spooler = std::make_unique<print::Spooler>(*p.jobs, *p.printers, p.driver, nullptr, *p.bus, logging::Discard(),
                                               print::SpoolerConfig{.MaxRetries = 20}, p.stage->Clock());
  // The spooler gets a bare pointer, which holds because activity is declared before spooler and
  // so is destroyed after it.
  p.spooler->SetActivity(p.activity.get());

  p.backend = fakes::HttpFake::Start();
  const std::string created = timetext::FormatRFC3339(p.stage->Clock().Now() - std::chrono::hours(3));
  // Doubled braces come out as single ones, and {0} puts the same time in both labels. The
  // shipment IDs match the orders that storeWork prints, and the second label has neither tracking
  // number nor carrier.
  p.backend->Script(
      "GET", "/v1/api/brenk/shipping/labels/",
      {fakes::Reply{.body = fmt::format(R"([{{"shipment_public_id":"SH-1042","tracking_number":"1Z999AA10123456784",)"
                                        R"("carrier":"UPS","created_at":"{0}","printed":true}},)"
                                        R"({{"shipment_public_id":"SH-1043","tracking_number":"","carrier":"",)"
                                        R"("created_at":"{0}","printed":false}}])",
                                        created),
                    .content_type = "application/json"}});
  p.connect = connect::NewModule({.Keys = platform::NewFileKeyStore(p.dir.path() / "keys")});
  // Sub turns the key connect.base_url into base_url for the module, which points it at the fake
  // backend; that is why the backend starts first.
  core::ModuleDeps deps{.Store = db,
                        .EventBus = p.bus,
                        .Config = config::NewProvider({{"connect.base_url", p.backend->BaseUrl()}}, "")->Sub("connect"),
                        .DeviceID = "01HZXW3QGALLERY000000000000",
                        .AppVersion = "0.0.0"};
  if (auto ready = p.connect->Init(Context::Background(), deps); !ready) return FailWrap(ready.error(), "cloud link");
  // Dated by the system clock and not by the stage's set time, as the module is handed no clock.
  if (auto saved = connect::testing::SaveStoredPairing(*p.connect->AuthStore(), std::chrono::system_clock::now());
      !saved) {
    return FailWrap(saved.error(), "pair");
  }
  p.ui = toolkit::testing::Headless::New({.sizeDp = kHistorySizeDp, .density = look.density});
  return made;
}

HistoryStage::~HistoryStage() {
  // New can fail before connect is made, for instance when the printers cannot be added, so both
  // pointers are checked.
  if (parts_ && parts_->connect) (void)parts_->connect->Stop(Context::Background());
}

Result<PrintersShots> HistoryStage::Shoot(const HistoryScene& scene) {
  HistoryParts& p = *parts_;
  if (scene.jobs && !p.stored) {
    if (auto stored = p.storeWork(); !stored) return Fail(stored.error());
  }
  return scene.screen == "print_shipping" ? shootShipping(scene) : shootHistory(scene);
}

Result<PrintersShots> HistoryStage::shootHistory(const HistoryScene& scene) {
  HistoryParts& p = *parts_;
  auto panel = print_panels::NewHistoryPanel({.jobRepo = p.jobs,
                                              .spooler = p.spooler.get(),
                                              .bus = p.bus,
                                              .window = p.ui.get(),
                                              .tasks = &p.tasks,
                                              .clock = &p.stage->Clock()});
  panel->SetActivity(p.activity.get());
  p.stage->App().RegisterPanel(panel);
  // The scene's frames and the window's shots on one steady time, so that
  // the activity view's 15 s refresh does not fall between them.
  p.ui->Steady().Advance(p.stage->Clock().SteadyNow() - p.ui->Steady().SteadyNow());
  SceneHands hands(*panel, *p.ui, p.tasks);
  for (int i = 0; i < 2; ++i) {
    if (auto shown = hands.Frame(); !shown) return Fail(shown.error());
  }
  auto drive = [&]() -> Status {
    // A new panel opens on the activity view: the label scenes have to click their way over, the
    // activity scenes do not. expanded wins over filter, and below confirm wins over printer, so a
    // scene sets one of each pair.
    if (scene.view == "labels") {
      if (auto clicked = hands.Click("Label history"); !clicked) return clicked;
      if (auto shown = hands.Frame(); !shown) return shown;
      if (scene.expanded) return hands.Click("Manuka Honey 250g");
      if (!scene.filter.empty()) {
        if (auto chosen = hands.Choose("All", scene.filter); !chosen) return chosen;
        return hands.Frame();
      }
      return Ok();
    }
    if (scene.confirm) return hands.Click("Cancel waiting");
    if (!scene.printer.empty()) {
      if (auto chosen = hands.Choose("All printers", scene.printer); !chosen) return chosen;
      return hands.Frame();
    }
    return Ok();
  };
  if (auto driven = drive(); !driven) return Fail(driven.error());
  const ScreenScene shown{scene.name, kHistorySizeDp, "tools", "job_history"};
  return ShootBothPalettes(*p.stage, shown, p.tasks);
}

Result<PrintersShots> HistoryStage::shootShipping(const HistoryScene& scene) {
  HistoryParts& p = *parts_;
  const Context ctx = Context::Background();
  // The printers are shared, so the type is written for every shipping scene: the one without a
  // label printer leaves both at receipt, and the next sets them back to label. P2 starts as both
  // and loses that with the first shipping scene.
  if (auto emptied = p.stage->Database()->Exec(ctx, "UPDATE printers SET printer_type = ? WHERE id IN ('P1', 'P2')",
                                               scene.labelPrinter ? "label" : "receipt");
      !emptied) {
    return FailWrap(emptied.error(), "printer types");
  }
  // A print under way stays so: its task is parked here, never run.
  shell::testing::HeldTasks parked;
  shell::testing::HeldTasks& tasks = scene.printing ? parked : p.tasks;
  auto panel = print_panels::NewShippingPanel({.connectModule = scene.paired ? p.connect : nullptr,
                                               .printerRepo = p.printers,
                                               .driver = p.driver,
                                               .desktop = &p.desktop,
                                               .window = p.ui.get(),
                                               .tasks = &tasks,
                                               .clock = &p.stage->Clock()});
  panel->SetActivity(p.activity.get());
  p.stage->App().RegisterPanel(panel);
  SceneHands hands(*panel, *p.ui, tasks);
  for (int i = 0; i < 3; ++i) {
    if (auto shown = hands.Frame(); !shown) return Fail(shown.error());
  }
  // The frame that takes the click starts the print.
  if (scene.printing) {
    // The search stops at the first Print ZPL in drawing order, and the click goes to the middle
    // of its text: edges at 100 and 160 give 130. It is sent through ui and not through hands,
    // which was given the parked queue.
    const auto& items = p.ui->Record().items;
    const auto button = std::ranges::find_if(items, [](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text == "Print ZPL";
    });
    if (button == items.end()) return Fail("shipping scene: no Print ZPL");
    p.ui->Click({(button->rect.x0 + button->rect.x1) / 2, (button->rect.y0 + button->rect.y1) / 2});
    if (auto drawn = p.ui->Frame([&](toolkit::Context& c) { panel->Layout(c, p.ui->theme()); }); !drawn) {
      return Fail(drawn.error());
    }
    // One held task is the print itself; none means that the click started nothing, more that
    // other work was still waiting.
    if (parked.Held() != 1) return Fail("shipping scene: the print did not start");
  }
  const ScreenScene shown{scene.name, kHistorySizeDp, "tools", "print_shipping"};
  // p.tasks and not tasks is passed on, so the shots leave a parked print alone.
  return ShootBothPalettes(*p.stage, shown, p.tasks);
}

}  // namespace qb::screens
