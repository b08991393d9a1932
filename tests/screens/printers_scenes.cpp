/*
 * Brings the Printers screen into each scene's state and shoots it in both palettes. One stage
 * keeps its database, print service and task queue across scenes, while the printer rows and the
 * panel are made again for each. A new panel is first driven by clicks in a headless window, then
 * drawn by the stage's window with the state those clicks left. Tasks its frames hand over are
 * held in a queue and run at set points, not in the background.
 */
#include "tests/screens/printers_scenes.h"

#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/service/print_service.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/panels/print/printers/printers_panel.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/screens/scene_hands.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

constexpr toolkit::Point kSizeDp{1280, 900};

// Fields left out keep their defaults: printers stored, no form, no banner. The banner numbers are
// unpacked in Shoot.
constexpr PrintersScene kPrintersScenes[] = {
    {.name = "printers-list"},
    {.name = "printers-empty", .printers = false},
    {.name = "printers-add-label", .form = "add", .type = "Label"},
    {.name = "printers-add-receipt", .form = "add", .type = "Receipt"},
    {.name = "printers-add-both", .form = "add", .type = "Both"},
    {.name = "printers-add-errors", .form = "add", .type = "Both", .errors = true},
    {.name = "printers-edit-label", .form = "edit", .type = "Label"},
    {.name = "printers-edit-receipt", .form = "edit", .type = "Receipt"},
    {.name = "printers-edit-both", .form = "edit", .type = "Both"},
    {.name = "printers-delete", .confirmDelete = true},
    {.name = "printers-banner-hosted-distributed", .banner = 0},
    {.name = "printers-banner-hosted-local", .banner = 2},
    {.name = "printers-banner-none-distributed", .banner = 1},
    {.name = "printers-banner-none-local", .banner = 3},
};

// Two queues the add form offers.
class SceneDriver final : public print::testing::FakeBasicDriver {
 public:
  Result<std::vector<print::PrinterInfo>> Discover(const Context&) override {
    return std::vector<print::PrinterInfo>{{.Name = "Zebra_ZD420", .Driver = "os_driver", .IsOnline = true},
                                           {.Name = "Star_TSP143", .Driver = "os_driver", .IsDefault = true}};
  }
};

// Label online, receipt offline and the default, both never polled with a
// last error, a side-by-side label printer offline; sorted by name.
Status addPrinters(store::SQLiteStore& db) {
  // The names fix the order of the cards, and drive picks a card to edit by its position. A new
  // row whose name sorts before "Kitchen both" would shift those positions.
  const char* rows =
      "INSERT INTO printers (id, name, address, printer_type, label_width_mm, label_height_mm, dpi, default_layout, "
      "is_default, status, last_error) VALUES "
      "('P1', 'Back bar labels', 'Zebra_ZD420', 'label', 50.8, 25.4, 203, 'column', 0, 'online', NULL), "
      "('P2', 'Counter receipts', 'Star_TSP143', 'receipt', 0, 0, 0, 'column', 1, 'offline', NULL), "
      "('P3', 'Kitchen both', 'Kitchen', 'both', 60, 40, 300, 'sidebyside', 1, 'unknown', 'paper out'), "
      "('P4', 'Shelf edge', 'Shelf', 'label', 100, 150, 203, 'sidebyside', 0, 'offline', NULL)";
  if (auto added = db.Exec(Context::Background(), rows); !added) return FailWrap(added.error(), "add printers");
  return Ok();
}

// Expects a panel that has not been drawn yet. A scene with no form and no deletion stops after
// the two frames, and the first step that fails ends the drive with its error.
Status drive(const PrintersScene& scene, SceneHands& hands) {
  // The first frame loads the list, the second shows it.
  for (int i = 0; i < 2; ++i) {
    if (auto shown = hands.Frame(); !shown) return shown;
  }
  if (scene.form == "add") {
    if (auto opened = hands.Click("Add printer"); !opened) return opened;
    if (auto chosen = hands.Choose("Label", scene.type); !chosen) return chosen;
    // Only the type has been chosen by now, so Save meets a form with nothing else filled in.
    if (scene.errors) return hands.Click("Save");
  }
  if (scene.form == "edit") {
    // Positions in the list sorted by name: 0 is "Back bar labels", 1 is "Counter receipts" and 2
    // is "Kitchen both", one of each type.
    const int card = scene.type == "Label" ? 0 : (scene.type == "Receipt" ? 1 : 2);
    return hands.Click("Edit", card);
  }
  if (scene.confirmDelete) return hands.Click("Delete");
  return Ok();
}

}  // namespace

std::span<const PrintersScene> PrintersScenes() { return kPrintersScenes; }

// The bus outlives the stage, whose window holds the screen until the next
// scene replaces it: the screen unsubscribes as it goes.
class PrintersParts {
 public:
  // Members are destroyed in reverse order of declaration, so the bus has to stay above the stage.
  std::shared_ptr<events::testing::RecordingBus> bus = std::make_shared<events::testing::RecordingBus>();
  std::unique_ptr<ScreenStage> stage;
  std::shared_ptr<print::PrinterRepo> repo;
  std::unique_ptr<print::service::PrintService> service;
  std::unique_ptr<toolkit::testing::Headless> ui;
  shell::testing::HeldTasks tasks;
};

Result<std::unique_ptr<PrintersStage>> PrintersStage::New(const StageLook& look) {
  auto stage = ScreenStage::New(kSizeDp, look);
  if (!stage) return Fail(stage.error());
  // The constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<PrintersStage> made(new PrintersStage());
  made->parts_ = std::make_unique<PrintersParts>();
  PrintersParts& p = *made->parts_;
  p.stage = std::move(*stage);
  // The repository works on the stage's own database, the same one Shoot empties and fills, so the
  // panel lists exactly the scene's rows.
  p.repo = std::make_shared<print::PrinterRepo>(*p.stage->Database(), p.stage->Clock());
  p.service = std::make_unique<print::service::PrintService>(std::make_shared<SceneDriver>(), *p.repo, *p.bus,
                                                             logging::Discard(), std::chrono::milliseconds(0),
                                                             p.stage->Clock());
  p.ui = toolkit::testing::Headless::New({.sizeDp = kSizeDp, .density = look.density});
  return made;
}

// Defaulted here and not in the header, where PrintersParts is incomplete and unique_ptr could not
// delete it.
PrintersStage::~PrintersStage() = default;

Result<PrintersShots> PrintersStage::Shoot(const PrintersScene& scene) {
  PrintersParts& p = *parts_;
  // Rows from the scene before are still stored. They go first, or the fixed IDs would be inserted
  // twice and the empty scene would show printers.
  if (auto emptied = p.stage->Database()->Exec(Context::Background(), "DELETE FROM printers"); !emptied) {
    return FailWrap(emptied.error(), "empty printers");
  }
  if (scene.printers) {
    if (auto added = addPrinters(*p.stage->Database()); !added) return Fail(added.error());
  }
  // A new panel for each scene, so no open form or dialog carries over from the last one.
  auto panel = print_panels::NewPrintersPanel(
      {.printService = p.service.get(), .printerRepo = p.repo, .bus = p.bus, .window = p.ui.get(), .tasks = &p.tasks});
  if (scene.banner >= 0) {
    // Even numbers are hosted and numbers below 2 are distributed: 0 is both, 1 distributed only,
    // 2 hosted only and 3 neither. At -1 the panel is given no station source at all.
    const bool hosted = scene.banner % 2 == 0;
    const bool distributed = scene.banner < 2;
    // Both lambdas copy their flag, because the panel stays registered with the stage after Shoot
    // returns.
    panel->SetHostedStations(
        [hosted] {
          return hosted ? std::vector<print_panels::HostedStationInfo>{{"Bar", "Bar printer"}, {"Grill", ""}}
                        : std::vector<print_panels::HostedStationInfo>{};
        },
        [distributed] { return distributed; });
  }
  p.stage->App().RegisterPanel(panel);
  SceneHands hands(*panel, *p.ui, p.tasks);
  if (auto driven = drive(scene, hands); !driven) return Fail(driven.error());
  const ScreenScene shown{scene.name, kSizeDp, "tools", "printers"};
  return ShootBothPalettes(*p.stage, shown, p.tasks);
}

Result<PrintersShots> ShootBothPalettes(ScreenStage& stage, const ScreenScene& scene,
                                        shell::testing::HeldTasks& tasks) {
  // The result is checked only after the queue has run, so a failed shot does not leave its tasks
  // behind. Running them here also means the dark shot starts with the light one's work done.
  auto light = stage.Shoot(scene, false);
  tasks.RunAll();
  if (!light) return Fail(light.error());
  auto dark = stage.Shoot(scene, true);
  tasks.RunAll();
  if (!dark) return Fail(dark.error());
  return PrintersShots{std::move(*light), std::move(*dark)};
}

}  // namespace qb::screens
