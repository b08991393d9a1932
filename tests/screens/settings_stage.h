#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::screens {

// The settings screen in one of its states, as the window shows it.
struct SettingsScene {
  enum class State {
    kDefaults,
    kRestartAndFailure,
    kRestartAndSuccess,
    kConfirmUnpair,
    kSaving,
    kUnpaired,
    kAlerts,            // the Checkout and Incoming orders sections at their defaults
    kAlertSounds,       // two sounds chosen and a test alert sent
    kSystem,            // the System section with launch at login on
    kCheckoutSettings,  // the Checkout Settings screen
  };
  std::string_view name;
  State state;
};

std::span<const SettingsScene> SettingsScenes();

// The screen over a configuration file of its own and the cloud link
// module paired from a stored credentials row; the scene's state is reached
// by clicking through a headless driver, with the background work held or
// run there, and the screen is then shown in the main layout of the
// offscreen window.
class SettingsStage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<SettingsStage>> New(const SettingsScene& scene, const StageLook& look);
  ~SettingsStage();

  [[nodiscard]] Result<print::Image> Shoot(bool dark);

 private:
  struct Parts;
  SettingsStage();
  std::unique_ptr<Parts> parts_;
};

}  // namespace qb::screens
