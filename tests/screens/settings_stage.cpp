/*
 * Builds the settings panel or the checkout settings panel over a temporary folder, brings it to
 * one scene's state through a headless driver, and hands it to an offscreen window to be
 * photographed. New wires the store, the fake backend, the connect module and the configuration,
 * draws two frames, and has reach() act out the scene before the panel is registered with the
 * stage's app. The helpers behind reach() find their targets in the driver's record of the last
 * frame, so a frame has to be drawn before any of them runs. Work that the panel queues waits in
 * two held queues until settle() runs it, which is how a scene can be caught halfway.
 */
#include "tests/screens/settings_stage.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>

#include "internal/config/defaults.h"
#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/fsx/files.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/platform/autostart.h"
#include "internal/platform/desktop.h"
#include "internal/platform/key_store.h"
#include "internal/store/sqlite_store.h"
#include "internal/store/testing/migrated_copy.h"
#include "internal/ui/panels/settings/checkout_settings_panel.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using State = SettingsScene::State;

// In dp, and shared by the offscreen window, the driver and both shots. Only kSystem departs from
// it, by halving the driver's height to 600.
constexpr toolkit::Point kSettingsSizeDp{1280, 1200};

// There is one row for each State value, so a new state needs a row here and a case in reach().
// New reads only the state.
constexpr SettingsScene kSettingsScenes[] = {
    {"settings", State::kDefaults},
    {"settings-restart-failure", State::kRestartAndFailure},
    {"settings-restart-success", State::kRestartAndSuccess},
    {"settings-unpair-confirm", State::kConfirmUnpair},
    {"settings-saving", State::kSaving},
    {"settings-unpaired", State::kUnpaired},
    {"settings-alerts", State::kAlerts},
    {"settings-alert-sounds", State::kAlertSounds},
    {"settings-system", State::kSystem},
    {"checkout-settings", State::kCheckoutSettings},
};

// Launch at login that reports an entry and accepts every change.
class EnabledAutoStart final : public platform::AutoStartManager {
 public:
  Status Disable() override { return Ok(); }
  Status Enable() override { return Ok(); }
  Result<bool> IsEnabled() override { return true; }
};

// Choosers that answer with one file and one folder.
class AnsweringDesktop final : public platform::Desktop {
 public:
  // One file answers every file chooser, whatever title or filter it is opened with, so New has to
  // pick the file that suits the scene.
  AnsweringDesktop(std::string file, std::string folder) : file_(std::move(file)), folder_(std::move(folder)) {}
  Status OpenURL(std::string_view) override { return Ok(); }
  Status OpenPath(std::string_view) override { return Ok(); }
  Result<std::string> OpenFileDialog(std::string_view, const std::vector<std::string>&) override { return file_; }
  Result<std::string> OpenFolderDialog(std::string_view) override { return folder_; }

 private:
  std::string file_, folder_;
};

}  // namespace

std::span<const SettingsScene> SettingsScenes() { return kSettingsScenes; }

// The panel holds raw pointers to the driver, the desktop and the two queues, so these are
// declared before it and outlive it when the members are destroyed in reverse order. The stage
// comes earlier but its app shares the panel, which is why the destructor resets it by hand first.
struct SettingsStage::Parts {
  std::filesystem::path dir;
  std::unique_ptr<ScreenStage> stage;
  std::shared_ptr<store::SQLiteStore> db;
  std::unique_ptr<fakes::HttpFake> backend;
  std::shared_ptr<connect::Module> module;
  std::unique_ptr<AnsweringDesktop> desktop;
  std::unique_ptr<toolkit::testing::Headless> driver;
  // Both hold the panel's background work until settle() runs it. The checkout panel is given only
  // `writes`.
  shell::testing::HeldTasks tasks, writes;
  std::shared_ptr<settings::SettingsPanel> panel;
  std::shared_ptr<settings::CheckoutSettingsPanel> checkout;
  std::shared_ptr<shell::Panel> shown;  // the one or the other
  // Set from the look in New; scrollTo() needs it to turn the wheel step from dp into the pixels
  // of the recorded rectangles.
  float density = 1;

  // Lays out whichever panel is shown and renews the record that click(), typeName() and
  // scrollTo() search.
  Status frame() {
    auto drawn = driver->Frame([&](toolkit::Context& ctx) { shown->Layout(ctx, driver->theme()); });
    if (!drawn) return Fail(drawn.error());
    return Ok();
  }
  // Clicks the `nth` text of that content, and draws the frame that takes it.
  Status click(std::string_view text, std::size_t nth = 0) {
    std::size_t seen = 0;
    for (const auto& item : driver->Record().items) {
      // `seen` goes up only for a text that matches, because the earlier tests short-circuit. With
      // nth = 1, the first "Change..." compares 0 with 1 and is passed over, and the second
      // compares 1 with 1 and is clicked.
      if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != text || seen++ != nth) continue;
      driver->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
      return frame();
    }
    return Fail("settings stage: no \"" + std::string(text) + "\" to click");
  }
  // The first frame lets a click that has just been taken queue its work. The loop goes on until
  // both queues are empty, since a task may queue a write and a write may queue a task; the last
  // frame shows the outcome.
  Status settle() {
    if (auto drawn = frame(); !drawn) return drawn;
    while (tasks.Held() + writes.Held() > 0) {
      tasks.RunAll();
      writes.RunAll();
    }
    return frame();
  }
  // Types into the editor on the "Device Name" row.
  Status typeName(const std::string& text) {
    const auto& items = driver->Record().items;
    auto label = std::find_if(items.begin(), items.end(), [](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text == "Device Name";
    });
    if (label == items.end()) return Fail("settings stage: no Device Name row");
    const int row = (label->rect.y0 + label->rect.y1) / 2;
    for (const auto& area : driver->Record().areas) {
      // A field belongs to the row when its vertical span contains the label's middle. A label
      // from 300 to 320 gives 310, so a field from 290 to 330 is taken and one starting at 340 is
      // not.
      if (area.role != toolkit::Role::kTextField || area.rect.y0 > row || area.rect.y1 < row) continue;
      driver->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
      if (auto drawn = frame(); !drawn) return drawn;
      // The caret goes to the end so that the backspaces remove the whole old name. Forty are
      // ample for the "Front till" that New sets; a stored name of more than 40 characters would
      // leave a remnant before the new text.
      driver->Key(toolkit::Key::kEnd);
      for (int i = 0; i < 40; ++i) driver->Key(toolkit::Key::kBackspace);
      driver->Text(text);
      return frame();
    }
    return Fail("settings stage: no name field");
  }
  // Scrolls the form until the section header `title` (its last text: the
  // page's kicker may read the same) is where the first one was.
  Status scrollTo(std::string_view title) {
    const toolkit::DrawnItem* first = nullptr;
    const toolkit::DrawnItem* target = nullptr;
    for (const auto& item : driver->Record().items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText) continue;
      if (item.text == "GENERAL" && first == nullptr) first = &item;
      if (item.text == title) target = &item;
    }
    if (first == nullptr || target == nullptr) return Fail("settings stage: no \"" + std::string(title) + "\"");
    const float step = static_cast<float>(toolkit::Metric{density, density}.Dp(toolkit::List::kWheelStepDp));
    // The wheel is measured in notches, fractions included: a header 300 pixels below the first,
    // with a step of 120 pixels, needs 2.5. The form must have that much left to scroll, or the
    // header stops short.
    const float notches = static_cast<float>(target->rect.y0 - first->rect.y0) / step;
    driver->Wheel({first->rect.x0, first->rect.y1}, {.y = notches});
    // One frame takes the wheel and another follows it, so the next click() reads positions
    // recorded after the scroll.
    if (auto drawn = frame(); !drawn) return drawn;
    return frame();
  }
  Status reach(State state) {
    switch (state) {
      // Nothing to click: New has already made these differ, by leaving out the pairing or by
      // building the other panel.
      case State::kDefaults:
      case State::kUnpaired:
      case State::kCheckoutSettings:
        return Ok();
      case State::kAlerts:
        return scrollTo("CHECKOUT");
      case State::kAlertSounds:
        // The numbers given to click() below count the "Browse" texts in the record made after
        // this scroll, so adding or moving a chooser row shifts them.
        if (auto scrolled = scrollTo("INCOMING ORDERS"); !scrolled) return scrolled;
        if (auto clicked = click("Browse", 0); !clicked) return clicked;  // the default sound
        if (auto clicked = click("Browse", 4); !clicked) return clicked;  // the chat channel's
        if (auto clicked = click("Play test alert"); !clicked) return clicked;
        return settle();
      case State::kSystem:
        // The window's frame gives the form less height than the driver's
        // whole window: a shorter driver lets the form scroll to its end.
        driver->SetSize({kSettingsSizeDp.x, kSettingsSizeDp.y / 2});
        // scrollTo() measures from the record, which must first be redrawn at the new height.
        if (auto drawn = frame(); !drawn) return drawn;
        return scrollTo("SYSTEM");
      case State::kRestartAndFailure:
        if (auto clicked = click("+"); !clicked) return clicked;
        if (auto clicked = click("Change...", 1); !clicked) return clicked;  // the logo: not an image
        return settle();
      case State::kRestartAndSuccess:
        // The chooser answers /srv/quarn-brenk while New configures /var/lib/quarn-brenk, so the
        // row receives a real change.
        if (auto clicked = click("Change...", 0); !clicked) return clicked;  // the data folder
        return settle();
      case State::kConfirmUnpair:
        // No settle() follows: the scene ends on the frame that took the click.
        return click("Unpair Device");
      case State::kSaving:
        if (auto typed = typeName("Front counter"); !typed) return typed;
        // The rename stays held: the button shows it running.
        return click("Save");
    }
    return Ok();
  }
};

SettingsStage::SettingsStage() : parts_(std::make_unique<Parts>()) {}

// The stage goes first because its app shares the panel, then the remaining references to the
// panel, so that the panel is released before the module it uses is stopped. New can fail at any
// step, so the module may still be null here and the folder path empty.
SettingsStage::~SettingsStage() {
  parts_->stage.reset();
  parts_->panel.reset();
  parts_->checkout.reset();
  parts_->shown.reset();
  if (parts_->module) (void)parts_->module->Stop(Context::Background());
  std::error_code ec;
  std::filesystem::remove_all(parts_->dir, ec);
}

Result<std::unique_ptr<SettingsStage>> SettingsStage::New(const SettingsScene& scene, const StageLook& look) {
  // The constructor is private, which rules out make_unique. From here on, an early return
  // destroys `made`, and its destructor cleans up whatever was built so far.
  std::unique_ptr<SettingsStage> made(new SettingsStage());
  Parts& p = *made->parts_;
  std::error_code ec;
  std::string folder = (std::filesystem::temp_directory_path(ec) / "qb-settings-XXXXXX").string();
  // mkdtemp writes the unique name over the six X characters in place, so `folder` holds the real
  // path afterwards.
  if (ec || ::mkdtemp(folder.data()) == nullptr) return Fail("settings stage folder: cannot be made");
  p.dir = folder;
  p.density = look.density;
  auto stage = ScreenStage::New(kSettingsSizeDp, look);
  if (!stage) return Fail(stage.error());
  p.stage = std::move(*stage);

  auto opened = store::testing::OpenMigratedCopy(p.dir / "brenk.db");
  if (!opened) return Fail(opened.error());
  p.db = std::move(*opened);
  p.backend = fakes::HttpFake::Start();
  p.module = connect::NewModule({.Keys = platform::NewFileKeyStore(p.dir / "keys")});
  core::ModuleDeps deps{.Store = p.db,
                        .EventBus = std::make_shared<events::testing::RecordingBus>(),
                        .Config = config::NewProvider({{"connect.base_url", p.backend->BaseUrl()}}, "")->Sub("connect"),
                        .DeviceID = "01HZXW3QGALLERY000000000000",
                        .AppVersion = "0.0.0"};
  // Init comes before the pairing is saved, because the pairing goes into the store the module
  // hands out.
  if (auto ready = p.module->Init(Context::Background(), deps); !ready) return FailWrap(ready.error(), "cloud link");
  if (scene.state != State::kUnpaired) {
    if (auto saved = connect::testing::SaveStoredPairing(*p.module->AuthStore(), std::chrono::system_clock::now());
        !saved) {
      return FailWrap(saved.error(), "pair");
    }
    p.module->SetDeviceName(Context::Background(), "Front till");
  }

  // The name ends in .png but the content is plain text, so the logo chosen in kRestartAndFailure
  // cannot be decoded as an image.
  const std::string notAnImage = (p.dir / "notes.png").string();
  if (auto written = fsx::WriteFileAtomic(notAnImage, "not an image", 0644); !written) return Fail(written.error());
  // The sound choosers answer with a file that need not exist: it is not read.
  const std::string chosen = scene.state == State::kAlertSounds ? "/srv/sounds/Door Chime.wav" : notAnImage;
  p.desktop = std::make_unique<AnsweringDesktop>(chosen, "/srv/quarn-brenk");
  config::Store defaults;
  config::LoadDefaults(defaults);
  // The gallery's own folder: the row shows the same path on every machine.
  defaults.insert_or_assign("app.data_dir", std::string("/var/lib/quarn-brenk"));
  defaults.insert_or_assign("app.device_id", std::string("01HZXW3QGALLERY000000000000"));
  // Changes are saved inside the scene's own folder, so scenes do not see each other's settings
  // and the destructor removes the file.
  auto cfg = config::NewProvider(std::move(defaults), (p.dir / "quarn-brenk.toml").string());
  p.driver = toolkit::testing::Headless::New({.sizeDp = kSettingsSizeDp, .density = look.density});
  if (scene.state == State::kCheckoutSettings) {
    p.checkout = std::make_shared<settings::CheckoutSettingsPanel>(
        settings::CheckoutSettingsParts{.cfg = cfg, .writes = &p.writes});
    p.shown = p.checkout;
  } else {
    p.panel = settings::NewSettingsPanel({.cfg = cfg,
                                          .window = p.driver.get(),
                                          .connectModule = p.module,
                                          .desktop = p.desktop.get(),
                                          .tasks = &p.tasks,
                                          .writes = &p.writes,
                                          .onTestAlert = [] { return Ok(); },
                                          .autostart = std::make_shared<EnabledAutoStart>(),
                                          .version = "1.4.2 (gallery)"});
    p.shown = p.panel;
  }
  if (auto drawn = p.frame(); !drawn) return Fail(drawn.error());
  if (auto drawn = p.frame(); !drawn) return Fail(drawn.error());
  if (auto reached = p.reach(scene.state); !reached) return Fail(reached.error());
  // Registered only after reach(), so the window shows the same panel object with its state
  // already in place.
  p.stage->App().RegisterPanel(p.shown);
  return made;
}

Result<print::Image> SettingsStage::Shoot(bool dark) {
  // `checkout` is set only for kCheckoutSettings, so it tells which panel was built and which
  // screen the window must open.
  if (parts_->checkout) {
    return parts_->stage->Shoot({"checkout-settings", kSettingsSizeDp, "checkout", "checkout_settings"}, dark);
  }
  return parts_->stage->Shoot({"settings", kSettingsSizeDp, "tools", "settings"}, dark);
}

}  // namespace qb::screens
