/*
 * Drives the settings screen frame by frame: it fills the controls from the configuration, merges
 * what background work has left in the staging, turns clicks and changes into writes, and then
 * draws. Setting changes go through the shared SettingWrites, while slow actions such as the file
 * choosers are started as named tasks. Work off the frame hands its results to the staging, and
 * applyStaged copies them into the controls on a later frame. The status line and the restart flag
 * are fed from both sides.
 */
#include "internal/ui/panels/settings/settings_panel.h"

#include <filesystem>
#include <utility>

#include "internal/modules/connect/ws/device_name.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/config/keys.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/panels/settings/choosers.h"
#include "internal/ui/panels/settings/logo_copy.h"
#include "internal/ui/panels/settings/setting_writes.h"
#include "internal/ui/panels/settings/settings_choices.h"

namespace qb::settings {
namespace {

// The first item is selected until the load says otherwise.
void Fill(components::Dropdown& dropdown, std::string label, std::span<const Choice> choices) {
  dropdown.Label = std::move(label);
  // Items have to keep the order of the choices, because handleDropdowns uses Selected as an index
  // into the same table.
  dropdown.Items = Texts(choices);
  dropdown.Selected = 0;
}

// Assigns the fields as they are, with no clamping here, so the caller must pass a value within
// min and max.
void Bound(components::Stepper& stepper, int min, int max, int value) {
  stepper.Min = min;
  stepper.Max = max;
  stepper.Value = value;
}

}  // namespace

// The window, tasks and writes pointers are dereferenced here and must not be null, although
// SettingsParts defaults them to null. Members initialise in the order the class declares them, so
// window_, cfg_ and logger_ have to stay declared before staging_, and staging_ before writes_.
// The later initialisers use cfg_ and logger_ because the originals in parts have been moved from.
SettingsPanel::SettingsPanel(SettingsParts parts)
    : cfg_(std::move(parts.cfg)),
      logger_(std::move(parts.logger)),
      window_(*parts.window),
      logLevel_(std::move(parts.logLevel)),
      onThemeChange_(std::move(parts.onThemeChange)),
      connectModule_(std::move(parts.connectModule)),
      desktop_(parts.desktop),
      tasks_(*parts.tasks),
      serial_(*parts.writes),
      unsentWork_(std::move(parts.unsentWork)),
      onTestAlert_(std::move(parts.onTestAlert)),
      autostart_(std::move(parts.autostart)),
      store_(std::move(parts.store)),
      version_(std::move(parts.version)),
      startTime_(parts.startTime),
      staging_(std::make_shared<Staging>(window_)),
      writes_(std::make_shared<SettingWrites>(cfg_, *parts.writes, staging_, logger_)) {
  Fill(themeDropdown_, "Theme", kThemeChoices);
  Fill(logLevelDropdown_, "Log Level", kLogLevelChoices);
  Fill(currencyDropdown_, "Default Currency", kCurrencyChoices);
  Fill(layoutDropdown_, "Default Layout", kLayoutChoices);
  Bound(workersStepper_, kWorkersMin, kWorkersMax, kWorkersDefault);
  Bound(maxRetryStepper_, kRetriesMin, kRetriesMax, kRetriesDefault);
  Bound(volumeStepper_, kVolumeMin, kVolumeMax, kVolumeDefault);
  Bound(repeatStepper_, kRepeatMin, kRepeatMax,
        static_cast<int>(config::DefaultInt("incoming_orders.repeat_alert_seconds")));
  Bound(pollStepper_, kPollMin, kPollMax, kPollDefault);
  // Row 0 is the default sound, so channel i sits in row i + 1; the array has one row more than
  // there are channels. applyStaged finds rows by these keys.
  soundRows_[0].key = kDefaultSoundKey;
  soundRows_[0].label = "Default Sound";
  for (std::size_t i = 0; i < kChannelSounds.size(); ++i) {
    soundRows_[i + 1].key = kChannelSounds[i].key;
    soundRows_[i + 1].label = std::string(kChannelSounds[i].name) + " Sound";
  }
  formList_.SetAxis(toolkit::Axis::kVertical);
  deviceNameField_.Editor.SetSingleLine(true);
  deviceNameField_.Editor.SetMaxLength(static_cast<int>(connect::kMaxDeviceNameLength));
  deviceNameField_.Editor.SetSubmitOnEnter(true);
  // Capturing this holds because the field is a member of the panel and the panel cannot be copied
  // or moved.
  deviceNameField_.OnSubmit = [this] { saveDeviceName(); };
}

std::shared_ptr<SettingsPanel> NewSettingsPanel(SettingsParts parts) {
  return std::make_shared<SettingsPanel>(std::move(parts));
}

// The order matters. Staged results go on top of the loaded values, and events come after both, so
// a logo cleared on this frame is not overwritten by a name staged earlier. Drawing last shows the
// outcome on the same frame.
toolkit::Dimensions SettingsPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (!initialized_) loadCurrentValues();
  applyStaged();
  handleEvents(ctx);
  return layoutPage(ctx, theme);
}

void SettingsPanel::applyStaged() {
  Staged staged = staging_->Take();
  // The reload comes first because it rewrites the data directory and the logo name, which staged
  // values below may then replace.
  if (staged.reload) loadCurrentValues();
  if (staged.status) setStatus(std::move(staged.status->text), staged.status->error);
  // Or-ed, so a batch without a restart does not take the banner down.
  needsRestart_ = needsRestart_ || staged.restart;
  if (staged.dataDir) dataDirLabel_ = std::move(*staged.dataDir);
  if (staged.logoName) logoField_ = std::move(*staged.logoName);
  for (SoundRow& row : soundRows_) {
    // Rows without an entry keep their name; an entry with an empty name switches the row back to
    // the built-in chime.
    if (auto found = staged.soundNames.find(row.key); found != staged.soundNames.end()) row.name = found->second;
  }
}

void SettingsPanel::loadCurrentValues() {
  initialized_ = true;
  themeDropdown_.Selected = IndexOf(kThemeChoices, cfg_->GetString("ui.theme"), 0);
  // The last argument is the fallback for a value not in the table. Here it is the current
  // selection, so a reload that meets an unknown level leaves the control alone; on the first load
  // that is item 0.
  logLevelDropdown_.Selected = IndexOf(kLogLevelChoices, cfg_->GetString("app.log_level"), logLevelDropdown_.Selected);
  dataDirLabel_ = cfg_->GetString("app.data_dir");
  // With no directory configured, the label shows the folder of the default database.
  if (dataDirLabel_.empty()) dataDirLabel_ = std::filesystem::path(store::DefaultDBPath()).parent_path().string();
  currencyDropdown_.Selected =
      IndexOf(kCurrencyChoices, cfg_->GetString("print.default_currency"), currencyDropdown_.Selected);
  logoField_ = BaseName(cfg_->GetString("print.default_logo"));
  layoutDropdown_.Selected = IndexOf(kLayoutChoices, cfg_->GetString("print.default_layout"), 0);
  // Zero or a negative count shows the default, while one above the maximum is shown as it stands:
  // 0 gives 2, but 40 stays 40.
  workersStepper_.SetValue(StepperValue(cfg_->GetInt("print.spooler_workers"), kWorkersDefault));
  maxRetryStepper_.SetValue(StepperValue(cfg_->GetInt("print.max_retries"), kRetriesDefault));
  loadAlerts();
  loadSystem();
}

// The loops drain the clicks waiting for this frame. Chooser tasks capture their dependencies by
// value and do not hold the panel.
void SettingsPanel::handleEvents(const toolkit::Context& ctx) {
  handleDropdowns();
  handleSteppers();
  while (changeDirBtn_.Clicked(ctx)) start("settings.changeDataDir", [deps = chooserDeps()] { ChangeDataDir(deps); });
  while (chooseLogoBtn_.Clicked(ctx)) start("settings.chooseLogo", [deps = chooserDeps()] { ChooseLogo(deps); });
  while (clearLogoBtn_.Clicked(ctx)) clearLogo();
  if (connectModule_) handleConnectivity(ctx);
  handleAlerts(ctx);
  handleSystem(ctx);
}

// Unpairing takes two presses: the first only opens the confirmation, and doUnpair runs from the
// second.
void SettingsPanel::handleConnectivity(const toolkit::Context& ctx) {
  while (unpairBtn_.Clicked(ctx)) confirmUnpair_ = true;
  while (unpairCancelBtn_.Clicked(ctx)) confirmUnpair_ = false;
  while (unpairConfirmBtn_.Clicked(ctx)) {
    confirmUnpair_ = false;
    doUnpair();
  }
  while (saveDeviceNameBtn_.Clicked(ctx)) saveDeviceName();
}

// Each change writes its key once; the control keeps its new value whatever
// the write's outcome.
void SettingsPanel::handleDropdowns() {
  // Returns the stored value, not the text on screen: "Dark" is written as "dark". An index
  // outside the table gives an empty string instead of reading past its end.
  auto chosen = [](const components::Dropdown& dropdown, std::span<const Choice> choices) {
    const int i = dropdown.Selected;
    return std::string(i >= 0 && static_cast<std::size_t>(i) < choices.size() ? choices[i].value : "");
  };
  if (themeDropdown_.Changed()) {
    const std::string mode = chosen(themeDropdown_, kThemeChoices);
    writes_->Set("ui.theme", mode, "Theme", "set theme");
    if (onThemeChange_) onThemeChange_(mode);
  }
  if (logLevelDropdown_.Changed()) {
    const std::string level = chosen(logLevelDropdown_, kLogLevelChoices);
    writes_->Set("app.log_level", level, "Log Level", "set log_level");
    // Applied here without waiting for the write, so a failed save does not delay the new level.
    if (logLevel_) logLevel_->Set(LevelFor(level));
  }
  if (currencyDropdown_.Changed()) {
    writes_->Set("print.default_currency", chosen(currencyDropdown_, kCurrencyChoices), "Default Currency",
                 "set default_currency");
  }
  if (layoutDropdown_.Changed()) {
    writes_->Set("print.default_layout", chosen(layoutDropdown_, kLayoutChoices), "Default Layout",
                 "set default_layout");
  }
}

void SettingsPanel::handleSteppers() {
  if (workersStepper_.Changed()) {
    // Widened to std::int64_t, the type in which the configuration holds this count.
    writes_->Set("print.spooler_workers", std::int64_t{workersStepper_.Value}, "Spooler Workers",
                 "set spooler_workers");
    // The spoolers are built at start: the new count waits for a restart.
    needsRestart_ = true;
  }
  if (maxRetryStepper_.Changed()) {
    writes_->Set("print.max_retries", std::int64_t{maxRetryStepper_.Value}, "Max Retries", "set max_retries");
  }
}

void SettingsPanel::setStatus(std::string text, bool error) {
  statusMsg_ = std::move(text);
  statusErr_ = error;
}

void SettingsPanel::start(const std::string& name, std::function<void()> work) {
  // A refused task is dropped, and this function leaves the status line untouched.
  if (auto started = telemetry::SafeGo(tasks_, logger_, name, std::move(work)); !started) {
    logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
  }
}

ChooserDeps SettingsPanel::chooserDeps() const {
  return {.cfg = cfg_, .writes = writes_, .staging = staging_, .desktop = desktop_, .unsentWork = unsentWork_};
}

// The name disappears at once, before the write has run, and a failure here does not bring it
// back. The callback holds the writes rather than the panel, so it can report after the panel is
// gone.
void SettingsPanel::clearLogo() {
  logoField_.clear();
  writes_->Run(ClearLogo, [writes = writes_](const Status& cleared) {
    if (cleared) {
      writes->Saved("Default Logo");
    } else {
      writes->Failed(cleared.error(), "Default Logo", "clear logo");
    }
  });
}

}  // namespace qb::settings
