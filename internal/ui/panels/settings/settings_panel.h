#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/inputs/stepper.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/panels/settings/alert_values.h"
#include "internal/ui/panels/settings/staging.h"
#include "internal/ui/panels/settings/unsent_work.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::connect {
class Module;
}
namespace qb::platform {
class AutoStartManager;
class Desktop;
}  // namespace qb::platform
namespace qb::store {
class Store;
}

namespace qb::settings {

class SettingWrites;
struct ChooserDeps;

// What the shell builds the screen from; everything outlives the screen and
// the tasks it starts.
struct SettingsParts {
  std::shared_ptr<config::WritableProvider> cfg;
  logging::Logger logger = logging::Discard();
  toolkit::WindowHost* window = nullptr;
  std::shared_ptr<logging::LevelVar> logLevel;              // may be absent
  std::function<void(const std::string&)> onThemeChange;    // the shell's theme switch; may be absent
  std::shared_ptr<connect::Module> connectModule;           // may be absent
  platform::Desktop* desktop = nullptr;                     // the choosers
  clock::TaskRunner* tasks = nullptr;                       // choosers, unpair, rename, test alert, export
  clock::TaskRunner* writes = nullptr;                      // one task at a time, in order
  UnsentWorkCheck unsentWork;                               // may be empty
  std::function<Status()> onTestAlert;                      // the order monitor's test alert; may be empty
  std::shared_ptr<platform::AutoStartManager> autostart;    // launch at login; may be absent
  std::shared_ptr<store::Store> store;                      // the diagnostics' database; may be absent
  std::string version;                                      // the display version
  clock::SystemTime startTime{};                            // when the program started
};

// The till's form for the device-wide settings of the configuration file.
// Each control writes its key the moment it changes; the writes and every
// blocking action run off the frame, and what they have to show reaches the
// next frame through the staging. The screen reads the configuration once,
// on its first frame.
class SettingsPanel final : public shell::Panel {
 public:
  explicit SettingsPanel(SettingsParts parts);
  SettingsPanel(const SettingsPanel&) = delete;
  SettingsPanel& operator=(const SettingsPanel&) = delete;

  std::string ID() const override { return "settings"; }
  std::string Icon() const override { return "settings"; }
  std::string Title() const override { return "Settings"; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // Frame thread: "Save" and Enter in the device-name field.
  void saveDeviceName();

  // What the screen shows, for its tests.
  const components::Dropdown& themeDropdown() const { return themeDropdown_; }
  const components::Dropdown& logLevelDropdown() const { return logLevelDropdown_; }
  const components::Dropdown& currencyDropdown() const { return currencyDropdown_; }
  const components::Dropdown& layoutDropdown() const { return layoutDropdown_; }
  const components::Stepper& workersStepper() const { return workersStepper_; }
  const components::Stepper& maxRetryStepper() const { return maxRetryStepper_; }
  const std::string& dataDirLabel() const { return dataDirLabel_; }
  const std::string& logoField() const { return logoField_; }
  const std::string& statusMsg() const { return statusMsg_; }
  bool statusErr() const { return statusErr_; }
  bool needsRestart() const { return needsRestart_; }
  bool confirmUnpair() const { return confirmUnpair_; }
  bool savingDeviceName() const { return savingDeviceName_->load(); }
  const std::string& deviceNameText() const { return deviceNameField_.Text(); }
  bool serviceTypeEnabled() const { return serviceTypeToggle_.Value; }
  bool incomingEnabled() const { return incomingEnabled_.Value; }
  bool incomingNotify() const { return incomingNotify_.Value; }
  bool incomingSound() const { return incomingSound_.Value; }
  bool incomingRaise() const { return incomingRaise_.Value; }
  const components::Stepper& volumeStepper() const { return volumeStepper_; }
  const components::Stepper& repeatStepper() const { return repeatStepper_; }
  const components::Stepper& pollStepper() const { return pollStepper_; }
  // The base name each sound row shows, "" for the built-in chime: the
  // default sound first, then the channels in kChannelSounds order.
  std::string soundName(std::size_t row) const { return soundRows_.at(row).name; }
  bool autoStartOn() const { return autoStartToggle_.Value; }
  const std::string& deviceIDLabel() const { return deviceIDLabel_; }
  bool exporting() const { return exporting_->load(); }

 private:
  void applyStaged();
  void loadCurrentValues();
  void handleEvents(const toolkit::Context& ctx);
  void handleDropdowns();
  void handleSteppers();
  void handleConnectivity(const toolkit::Context& ctx);
  void handleAlerts(const toolkit::Context& ctx);
  void handleSystem(const toolkit::Context& ctx);
  void loadAlerts();
  void loadSystem();
  void pickSoundFile(std::size_t row);
  void clearSoundFile(std::size_t row);
  void playTestAlert();
  void changeAutoStart(bool on);
  void exportDiag();
  void resetToDefaults();
  void setStatus(std::string text, bool error);
  // Runs `work` on the window's tasks; a refused task is logged.
  void start(const std::string& name, std::function<void()> work);
  ChooserDeps chooserDeps() const;
  void clearLogo();
  void doUnpair();
  void syncDeviceNameField();

  toolkit::Dimensions layoutPage(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRestartBanner(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutStatusMsg(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutBody(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutGeneral(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPrinting(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutConnectivity(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutDataDirControl(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutLogoControl(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutUnpairRow(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutDeviceNameRow(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCheckout(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutIncomingOrders(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutSoundFileRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::size_t row);
  toolkit::Dimensions layoutSystem(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutDeviceIDRow(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutFormActions(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::shared_ptr<config::WritableProvider> cfg_;
  logging::Logger logger_;
  toolkit::WindowHost& window_;
  std::shared_ptr<logging::LevelVar> logLevel_;
  std::function<void(const std::string&)> onThemeChange_;
  std::shared_ptr<connect::Module> connectModule_;
  platform::Desktop* desktop_;
  clock::TaskRunner& tasks_;
  clock::TaskRunner& serial_;
  UnsentWorkCheck unsentWork_;
  std::function<Status()> onTestAlert_;
  std::shared_ptr<platform::AutoStartManager> autostart_;
  std::shared_ptr<store::Store> store_;
  std::string version_;
  clock::SystemTime startTime_;
  // Shared with the tasks, which may outlive a frame.
  std::shared_ptr<Staging> staging_;
  std::shared_ptr<SettingWrites> writes_;

  components::Dropdown themeDropdown_, logLevelDropdown_;
  std::string dataDirLabel_;
  toolkit::Clickable changeDirBtn_;
  components::Dropdown currencyDropdown_;
  std::string logoField_;  // base name of the logo file, "" for none
  toolkit::Clickable chooseLogoBtn_, clearLogoBtn_;
  components::Dropdown layoutDropdown_;
  components::Stepper workersStepper_, maxRetryStepper_;

  toolkit::Clickable unpairBtn_;
  bool confirmUnpair_ = false;
  toolkit::Clickable unpairConfirmBtn_, unpairCancelBtn_;
  components::TextField deviceNameField_;
  toolkit::Clickable saveDeviceNameBtn_;
  std::string deviceNameSynced_;  // the module's name as last copied into the field
  // Set on the frame before a rename starts, cleared by its task.
  std::shared_ptr<std::atomic<bool>> savingDeviceName_ = std::make_shared<std::atomic<bool>>(false);

  components::Toggle serviceTypeToggle_;
  components::Toggle incomingEnabled_, incomingNotify_, incomingSound_, incomingRaise_;
  components::Stepper volumeStepper_, repeatStepper_, pollStepper_;
  toolkit::Clickable testAlertBtn_;
  // One alert sound: its key, its row's label and the base name it shows.
  struct SoundRow {
    std::string key;
    std::string label;
    std::string name;  // "" for the built-in chime
    toolkit::Clickable browse, clear;
  };
  std::array<SoundRow, 1 + kChannelSounds.size()> soundRows_;

  components::Toggle autoStartToggle_;
  std::string deviceIDLabel_;  // the whole ID; drawn shortened
  toolkit::Clickable copyDeviceIDBtn_;
  toolkit::Clickable exportDiagBtn_, resetDefaultsBtn_;
  // Set on the frame an export starts, cleared by its task: one at a time.
  std::shared_ptr<std::atomic<bool>> exporting_ = std::make_shared<std::atomic<bool>>(false);

  bool needsRestart_ = false;  // never reset while the process runs
  std::string statusMsg_;      // replaced, never cleared
  bool statusErr_ = false;
  toolkit::List formList_;
  bool initialized_ = false;
};

// The screen with its device-name field set up: one line, at most 80
// characters, Enter saving.
std::shared_ptr<SettingsPanel> NewSettingsPanel(SettingsParts parts);

}  // namespace qb::settings
