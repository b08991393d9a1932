#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "internal/ui/panels/screen_kit/register_host.h"
#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"
#include "tests/screens/scene_tasks.h"
#include "tests/screens/screen_stage.h"

namespace qb::auth {
class AuthState;
}
namespace qb::checkout {
class Module;
class VoidManager;
struct VoidRecord;
}  // namespace qb::checkout
namespace qb::toolkit::testing {
class Headless;
}

namespace qb::screens {

// What the checkout screens' scenes stand on: a cashier of store 42 signed
// in, a checkout engine that has not started, on the stage's clock, and a
// headless driver of the stage's size for the scene's taps.
struct CheckoutStage {
  [[nodiscard]] static Result<std::unique_ptr<CheckoutStage>> New(toolkit::Point size, const StageLook& look,
                                                                  bool holdTasks);
  explicit CheckoutStage(bool holdTasks) : tasks(holdTasks) {}
  ~CheckoutStage();

  // What a register screen is handed.
  [[nodiscard]] screen_kit::RegisterHost Host();
  // A void engine without a backend over the stage's database.
  [[nodiscard]] std::shared_ptr<checkout::VoidManager> NewVoids() const;
  // Saves the records and hands the module a void engine that finds them at its start.
  [[nodiscard]] Status RestoreVoids(const std::vector<checkout::VoidRecord>& records);
  // Checkout mode in the palette, then the screen named `panel` and the
  // scene's `reach`; shot a second later, once the screen has drawn.
  [[nodiscard]] Result<print::Image> Shoot(bool dark, std::string_view panel, std::string_view scene,
                                           const std::function<Status()>& reach);

  std::unique_ptr<ScreenStage> stage;
  std::shared_ptr<auth::AuthState> staff;
  std::shared_ptr<checkout::Module> module;
  std::unique_ptr<toolkit::testing::Headless> driver;
  SceneTasks tasks;
};

}  // namespace qb::screens
