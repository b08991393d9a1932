/*
 * Shoots the label printing screen in a table of scenes that share one stage. New fills a database
 * with a printer, products, materials and assets, writes two logo files and sets up the spooler,
 * the cloud link and a fixed clock; all of it lives in LabelParts from scene to scene. Shoot makes
 * a fresh panel, has driveLabel type and click it into the scene's state, and then has the window
 * draw it in both palettes. Jobs and time carry over between scenes, so the clock moves on before
 * each one.
 */
#include "tests/screens/label_scenes.h"

#include <filesystem>

#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/fsx/files.h"
#include "internal/platform/key_store.h"
#include "internal/platform/testing/scripted_chooser.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_preview.h"
#include "internal/ui/panels/print/label/label_search.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/window/window.h"
#include "tests/screens/scene_hands.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

// The window, the headless driver and the shot all take this size, so that what is clicked is laid
// out as it is drawn.
constexpr toolkit::Point kLabelSizeDp{1280, 900};

// Members left out keep the defaults of LabelScene, and those given must follow its order of
// declaration, as C++ asks of designated initialisers. A pick only works with a search that finds
// it, and both rely on the names New puts in the database: "honey" is in three products, "saffron"
// in none.
constexpr LabelScene kLabelScenes[] = {
    {.name = "label-manual"},
    {.name = "label-empty", .filled = false},
    {.name = "label-custom-date", .customDate = true},
    {.name = "label-errors", .filled = false, .errors = true},
    {.name = "label-printing", .status = "printing"},
    {.name = "label-duplicate", .status = "duplicate"},
    {.name = "label-printed", .status = "printed"},
    {.name = "label-retrying", .status = "retrying"},
    {.name = "label-failed", .status = "failed"},
    {.name = "label-paired", .paired = true, .filled = false},
    {.name = "label-results", .paired = true, .filled = false, .search = "honey"},
    {.name = "label-results-none", .paired = true, .filled = false, .search = "saffron"},
    {.name = "label-picked", .paired = true, .filled = false, .search = "honey", .pick = "Wildflower Honey 500g"},
    {.name = "label-batch-existing-none",
     .paired = true,
     .filled = false,
     .search = "honey",
     .pick = "Wildflower Honey 500g",
     .batchPill = "Existing Batch"},
    {.name = "label-batch-new",
     .paired = true,
     .filled = false,
     .search = "honey",
     .pick = "Wildflower Honey 500g",
     .batchPill = "New Batch"},
    {.name = "label-material-results", .paired = true, .filled = false, .mode = "Material", .search = "flour"},
    {.name = "label-material-picked",
     .paired = true,
     .filled = false,
     .mode = "Material",
     .search = "flour",
     .pick = "Rye flour"},
    {.name = "label-asset-results", .paired = true, .filled = false, .mode = "Asset", .search = "dri"},
    {.name = "label-asset-picked", .paired = true, .filled = false, .mode = "Asset", .search = "dri", .pick = "Drill"},
    {.name = "label-preview-column", .preview = true},
    {.name = "label-preview-side", .sideBySide = true, .preview = true},
    {.name = "label-logo-default", .preview = true, .logo = "default"},
    {.name = "label-logo-uploaded", .preview = true, .logo = "uploaded"},
};

// The caption of the search field in a mode.
std::string searchCaption(std::string_view mode) {
  // The field is found by its caption, which changes with the mode. A scene that names no mode
  // stays in the one the screen opens with, the product search.
  if (mode == "Material") return "Search Materials";
  if (mode == "Asset") return "Search Assets";
  return "Search Products";
}

}  // namespace

std::span<const LabelScene> LabelScenes() { return kLabelScenes; }

// The bus outlives the stage, whose window holds the screen until the next
// scene replaces it: the screen unsubscribes as it goes.
class LabelParts {
 public:
  // Declared first and so destroyed last, after the stage and the panel that its window holds.
  std::shared_ptr<events::testing::RecordingBus> bus = std::make_shared<events::testing::RecordingBus>();
  // Holds the logos and the key store's files, so it stands above the parts that use them and is
  // removed after they are gone.
  testsupport::TempDir dir;
  std::unique_ptr<ScreenStage> stage;
  std::shared_ptr<print::PrinterRepo> repo;
  // The spooler is built on references to the jobs and the printer repo, so both are declared
  // above it and outlive it.
  std::unique_ptr<print::JobRepo> jobs;
  std::unique_ptr<print::Spooler> spooler;  // never started: submitted jobs wait
  std::shared_ptr<connect::Module> connect;
  std::shared_ptr<const print::Renderer> renderer;
  std::unique_ptr<toolkit::testing::Headless> ui;
  shell::testing::HeldTasks tasks;
  // Handed to the panel alone; unlike tasks, it is given neither to SceneHands nor to the shot.
  shell::testing::HeldTasks writes;
  std::string defaultLogo;  // the configured logo's path
  platform::testing::ScriptedChooser chooser;
};

namespace {

// Takes a new panel to the scene's state. The order of the steps matters: the mode sets the
// caption of the search field, the search brings the rows to pick from, the pick brings the batch
// choice, and printing comes last because it works on the finished form. The first step that fails
// ends the scene with its error.
Status driveLabel(const LabelScene& scene, SceneHands& hands, LabelParts& p) {
  // The first frame loads the printers, the second shows them.
  for (int i = 0; i < 2; ++i) {
    if (auto shown = hands.Frame(); !shown) return shown;
  }
  if (scene.customDate) {
    if (auto custom = hands.Click("Custom"); !custom) return custom;
  }
  if (scene.filled) {
    // std::pair turns the string literals into plain pointers, so the four pairs have one type and
    // can share a braced list in spite of their different lengths.
    for (auto [caption, text] : {std::pair{"Product Name", "Organic Honey 500g"}, std::pair{"Price", "1250"},
                                 std::pair{"Label Title", "Wildflower honey"},
                                 std::pair{"Label Description", "Raw, unfiltered. Best before 12 months."}}) {
      if (auto typed = hands.Type(caption, text); !typed) return typed;
    }
    // Choose finds the list by the value it shows now, so this relies on a fresh panel starting at
    // "None", just as the layout step below relies on "Column".
    if (auto chosen = hands.Choose("None", "EAN-13"); !chosen) return chosen;
    if (auto typed = hands.Type("Barcode Value", "6151234567890"); !typed) return typed;
  }
  if (!scene.mode.empty()) {
    if (auto switched = hands.Click(scene.mode); !switched) return switched;
  }
  if (!scene.search.empty()) {
    if (auto typed = hands.Type(searchCaption(scene.mode), std::string(scene.search)); !typed) return typed;
    // The panel waits for this delay after typing, on a clock that the test has to move by hand.
    // Without the step no search would start, however many frames were drawn. The two frames after
    // it let the search run and its rows appear.
    p.ui->Wall().Advance(print_panels::kSearchDelay);
    for (int i = 0; i < 2; ++i) {
      if (auto shown = hands.Frame(); !shown) return shown;
    }
  }
  if (!scene.pick.empty()) {
    if (auto picked = hands.Click(scene.pick); !picked) return picked;
    // The frame shows the form for the picked item, and with it the batch choice that the next
    // step clicks.
    if (auto shown = hands.Frame(); !shown) return shown;
  }
  if (!scene.batchPill.empty()) {
    if (auto clicked = hands.Click(scene.batchPill); !clicked) return clicked;
  }
  if (scene.sideBySide) {
    if (auto chosen = hands.Choose("Column", "Side-by-Side"); !chosen) return chosen;
  }
  if (scene.logo == "uploaded") {
    // The chooser answers with the path that New gave it, so no file dialog opens.
    if (auto clicked = hands.Click("Upload Logo"); !clicked) return clicked;
  }
  // The default logo is read, the upload taken, and the preview drawn.
  for (int i = 0; i < 2; ++i) {
    if (auto shown = hands.Frame(); !shown) return shown;
  }
  if (scene.preview) {
    // The preview waits on the same clock as the search, so it too is drawn only once the time has
    // been moved on.
    p.ui->Wall().Advance(print_panels::kPreviewDelay);
    for (int i = 0; i < 2; ++i) {
      if (auto shown = hands.Frame(); !shown) return shown;
    }
  }
  // The error scene leaves the form empty, so this press shows the messages and there is no job to
  // follow up.
  if (scene.errors) return hands.Click("Print");
  if (scene.status.empty()) return Ok();
  if (auto printed = hands.Click("Print"); !printed) return printed;
  // The clock is not moved on between the two presses, so the second asks for the same label under
  // the same key.
  if (scene.status == "duplicate") return hands.Click("Print");
  // The spooler's workers never run, so the job stays waiting and the screen goes on showing it as
  // printing.
  if (scene.status == "printing") return Ok();
  // The database keeps the jobs of earlier scenes. The highest rowid belongs to the one just
  // submitted.
  auto rows =
      p.stage->Database()->Query(Context::Background(), "SELECT id FROM print_jobs ORDER BY rowid DESC LIMIT 1");
  if (!rows || !rows->Next()) return Fail("label scene: no job");
  const std::string job = rows->Get<std::string>(0).value_or("");
  // With no worker to report on the job, its outcome is made up here and sent over the bus the
  // panel listens to. It must carry the real job's id for the panel to match it to its own print.
  print::PrintJobEvent event{.JobID = job, .Status = std::string(scene.status), .Attempts = 2};
  if (scene.status == "failed")
    event.Error = "lp failed: exit status 1, output: lp: Destination \"Shelf\" is not accepting jobs.";
  // Whatever is neither printed nor retrying goes out as failed.
  const auto& topic = scene.status == "printed"
                          ? print::kPrintJobPrinted
                          : (scene.status == "retrying" ? print::kPrintJobRetrying : print::kPrintJobFailed);
  if (auto published = events::Publish(*p.bus, Context::Background(), topic, event); !published) return published;
  return hands.Frame();
}

}  // namespace

// Sets up once what all scenes share. An early return destroys a stage with only some of its
// parts, which the destructor allows for.
Result<std::unique_ptr<LabelStage>> LabelStage::New(const StageLook& look) {
  auto stage = ScreenStage::New(kLabelSizeDp, look);
  if (!stage) return Fail(stage.error());
  std::unique_ptr<LabelStage> made(new LabelStage());
  made->parts_ = std::make_unique<LabelParts>();
  LabelParts& p = *made->parts_;
  p.stage = std::move(*stage);
  const std::shared_ptr<store::SQLiteStore>& db = p.stage->Database();
  // At 203 dpi the label of 60 by 40 mm comes to about 480 by 320 dots.
  if (auto added = db->Exec(Context::Background(),
                            "INSERT INTO printers (id, name, address, printer_type, label_width_mm, label_height_mm, "
                            "dpi) VALUES ('P1', 'Shelf labels', 'Zebra_ZD420', 'label', 60, 40, 203)");
      !added) {
    return FailWrap(added.error(), "add printer");
  }
  // All three names contain "honey", and each row is barer than the one before: the second has no
  // label texts and no barcode, the third no price or category either. The results so show a row
  // with and without each of these.
  if (auto added = db->Exec(Context::Background(),
                            "INSERT INTO products (id, public_id, name, label_title, label_description, price, "
                            "price_currency, barcode, category_name, enabled, updated_at, content_classes) VALUES "
                            "('1', 'p-1', 'Wildflower Honey 500g', 'Wildflower honey', 'Raw, unfiltered.', '1250', "
                            "'NGN', '6151234567890', 'Pantry', 1, '2027-01-01', '[]'), "
                            "('2', 'p-2', 'Honey Oat Bar', '', '', '450', 'USD', '', 'Snacks', 1, '2027-01-01', '[]'), "
                            "('3', 'p-3', 'Manuka Honey 250g', '', '', '', '', '', '', 1, '2027-01-01', '[]')");
      !added) {
    return FailWrap(added.error(), "add products");
  }
  // Both match "flour"; the second has no label texts, unit or barcode.
  if (auto added = db->Exec(Context::Background(),
                            "INSERT INTO materials (id, name, label_title, label_description, category_name, unit, "
                            "barcode, enabled, updated_at) VALUES "
                            "(12, 'Rye flour', 'Dark rye flour', 'Stone-ground', 'Baking', 'kg', 'RF-12', 1, 'u1'), "
                            "(13, 'Wheat flour', '', '', 'Baking', '', '', 1, 'u1')");
      !added) {
    return FailWrap(added.error(), "add materials");
  }
  // Both match "dri". The second lacks a label title, serial number, maker and model, and differs
  // in status and condition.
  if (auto added = db->Exec(Context::Background(),
                            "INSERT INTO assets (id, public_id, name, asset_code, label_title, category_name, "
                            "serial_number, manufacturer, model_name, status, condition, updated_at) VALUES "
                            "(7, 'a-7', 'Drill', 'A-0007', 'Cordless drill', 'Tools', 'SN-1', 'Bosch', 'GSR 12V', "
                            "'active', 'good', '2027-01-01'), "
                            "(8, 'a-8', 'Drill press', 'A-0008', '', 'Workshop', '', '', '', 'in repair', 'fair', "
                            "'2027-01-01')");
      !added) {
    return FailWrap(added.error(), "add assets");
  }
  // Two logos in dark blue and violet, clear of the status line's red.
  for (auto [name, colour] : {std::pair{"default-logo.png", print::Colour{30, 58, 138, 255}},
                              std::pair{"shop-logo.png", print::Colour{109, 77, 214, 255}}}) {
    auto png = print::encodePNG(*print::Image::New(120, 60, colour));
    if (!png) return FailWrap(png.error(), "logo");
    const std::string path = (p.dir.path() / name).string();
    if (auto written = fsx::WriteFileAtomic(path, std::string(png->begin(), png->end()), 0644); !written) {
      return FailWrap(written.error(), "logo");
    }
    // The first turn finds the path still empty and keeps the file as the configured logo; the
    // second makes its file the chooser's answer. The order of the list above therefore decides
    // which logo is which.
    if (p.defaultLogo.empty()) {
      p.defaultLogo = path;
    } else {
      p.chooser.Answer(path);
    }
  }
  // The repos and the spooler run on the stage's clock, while the panel reads the headless
  // driver's, the one the scenes move on.
  p.repo = std::make_shared<print::PrinterRepo>(*db, p.stage->Clock());
  p.jobs = std::make_unique<print::JobRepo>(*db, p.stage->Clock());
  p.spooler =
      std::make_unique<print::Spooler>(*p.jobs, *p.repo, std::make_shared<print::testing::FakeBasicDriver>(), nullptr,
                                       *p.bus, logging::Discard(), print::SpoolerConfig{}, p.stage->Clock());
  p.connect = connect::NewModule({.Keys = platform::NewFileKeyStore(p.dir.path() / "keys")});
  // The base URL points back at this machine, so the paired scenes need no server on the network.
  core::ModuleDeps deps{
      .Store = db,
      .EventBus = p.bus,
      .Config = config::NewProvider({{"connect.base_url", std::string("http://127.0.0.1:1")}}, "")->Sub("connect"),
      .DeviceID = "01HZXW3QGALLERY000000000000",
      .AppVersion = "0.0.0"};
  if (auto ready = p.connect->Init(Context::Background(), deps); !ready) return FailWrap(ready.error(), "cloud link");
  // A pairing written straight to the store spares the scenes the linking steps. Scenes that are
  // not paired get no module at all, so one module serves both kinds.
  if (auto saved = connect::testing::SaveStoredPairing(*p.connect->AuthStore(), std::chrono::system_clock::now());
      !saved) {
    return FailWrap(saved.error(), "pair");
  }
  p.ui = toolkit::testing::Headless::New({.sizeDp = kLabelSizeDp, .density = look.density});
  // The preview goes to the window's textures, which shoot it.
  p.ui->SetTextures(&p.stage->Window().Textures());
  auto renderer = print::NewRenderer();
  if (!renderer) return FailWrap(renderer.error(), "renderer");
  p.renderer = std::move(*renderer);
  // The 5th of March 2027: the date rows show the same days on every run.
  p.ui->Wall().Set(std::chrono::sys_days{std::chrono::year{2027} / 3 / 5} + std::chrono::hours(10));
  return made;
}

LabelStage::~LabelStage() {
  // The module is still null if New failed before making it. The result is dropped, since a
  // destructor has no way to return it.
  if (parts_ && parts_->connect) (void)parts_->connect->Stop(Context::Background());
}

Result<PrintersShots> LabelStage::Shoot(const LabelScene& scene) {
  LabelParts& p = *parts_;
  p.ui->Wall().Advance(std::chrono::seconds(1));  // each scene prints under its own key
  // Both logo scenes configure the default logo, so the upload scene shows a chosen file over a
  // configured one. The other scenes get an empty configuration.
  config::Store logoSetting;
  if (!scene.logo.empty()) logoSetting["print.default_logo"] = p.defaultLogo;
  // A new panel for every scene, so no typed text, pick or error is left over from the one before.
  auto panel = print_panels::NewLabelPanel({.spooler = p.spooler.get(),
                                            .printerRepo = p.repo,
                                            .renderer = p.renderer,
                                            .bus = p.bus,
                                            .window = p.ui.get(),
                                            .connectModule = scene.paired ? p.connect : nullptr,
                                            .cfg = config::NewProvider(logoSetting, ""),
                                            .tasks = &p.tasks,
                                            .writes = &p.writes,
                                            .clock = &p.ui->Wall(),
                                            .desktop = &p.chooser});
  // The window needs the panel for the shot at the end; the steps before it drive the same object
  // through the headless driver.
  p.stage->App().RegisterPanel(panel);
  SceneHands hands(*panel, *p.ui, p.tasks);
  if (auto driven = driveLabel(scene, hands, p); !driven) return Fail(driven.error());
  const ScreenScene shown{scene.name, kLabelSizeDp, "tools", "print_label"};
  return ShootBothPalettes(*p.stage, shown, p.tasks);
}

}  // namespace qb::screens
