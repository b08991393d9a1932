#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "internal/clock/task_runner.h"
#include "internal/config/provider.h"
#include "internal/logging/logger.h"
#include "internal/ui/components/dropdown.h"
#include "internal/ui/components/stepper.h"
#include "internal/ui/components/text_field.h"
#include "internal/ui/panels/settings/staging.h"
#include "internal/ui/panels/settings/unsent_work.h"
#include "internal/ui/shell/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/list.h"
#include "internal/ui/toolkit/window_host.h"

namespace qb::connect {
class Module;
}
namespace qb::platform {
class Desktop;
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
  clock::TaskRunner* tasks = nullptr;                       // choosers, unpair and rename
  clock::TaskRunner* writes = nullptr;                      // one task at a time, in order
  UnsentWorkCheck unsentWork;                               // may be empty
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

 private:
  void applyStaged();
  void loadCurrentValues();
  void handleEvents(const toolkit::Context& ctx);
  void handleDropdowns();
  void handleSteppers();
  void handleConnectivity(const toolkit::Context& ctx);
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

  std::shared_ptr<config::WritableProvider> cfg_;
  logging::Logger logger_;
  toolkit::WindowHost& window_;
  std::shared_ptr<logging::LevelVar> logLevel_;
  std::function<void(const std::string&)> onThemeChange_;
  std::shared_ptr<connect::Module> connectModule_;
  platform::Desktop* desktop_;
  clock::TaskRunner& tasks_;
  UnsentWorkCheck unsentWork_;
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
