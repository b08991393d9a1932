/*
 * Builds the fixture that checkout scenes are drawn on and takes their pictures. New puts a
 * signed-in cashier, a checkout module and a headless driver around one ScreenStage, whose clock
 * and database the rest borrows. A scene may seed voids with RestoreVoids before it calls Shoot,
 * which runs the scene's own steps between two captures. A failure in any step comes back as the
 * result instead of a picture.
 */
#include "tests/screens/checkout_stage.h"

#include <chrono>
#include <string>
#include <vector>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/voids/records/void_repo.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/shell/navigation/app_mode.h"
#include "internal/ui/shell/theme/theme_mode.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/window/window.h"

namespace qb::screens {

namespace {

// The stage owns its clock; the engines only borrow it.
std::shared_ptr<clock::Clock> borrowed(clock::FakeClock& clock) {
  // The aliasing constructor with an empty owner gives a pointer that counts no references and
  // never deletes the clock. Whatever holds it must therefore be gone before the clock is.
  return std::shared_ptr<clock::Clock>(std::shared_ptr<void>(), &clock);
}

}  // namespace

Result<std::unique_ptr<CheckoutStage>> CheckoutStage::New(toolkit::Point size, const StageLook& look, bool holdTasks) {
  auto stage = ScreenStage::New(size, look);
  if (!stage) return Fail(stage.error());
  auto checkout = std::make_unique<CheckoutStage>(holdTasks);
  checkout->stage = std::move(*stage);
  checkout->staff = auth::NewAuthState();
  checkout->staff->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada", .Role = "cashier"},
                              auth::StoreInfo{.ID = "42", .Name = "Lekki", .Currency = "NGN"});
  // What the engine stamps, parked tabs and voids among it, comes from the stage's clock.
  checkout->module = checkout::NewModule(auth::NewModule(checkout->staff), nullptr,
                                         {.Clock = borrowed(checkout->stage->Clock())});
  checkout->driver = toolkit::testing::Headless::New({.sizeDp = size, .density = look.density});
  return checkout;
}

// Defined here because the header only declares Headless, and unique_ptr needs the whole type to
// delete it. Members go in reverse order, so `stage`, declared first, outlives the module that
// borrows its clock.
CheckoutStage::~CheckoutStage() = default;

screen_kit::RegisterHost CheckoutStage::Host() {
  return {.window = driver.get(), .tasks = &tasks, .clock = &stage->Clock()};
}

std::shared_ptr<checkout::VoidManager> CheckoutStage::NewVoids() const {
  return std::make_shared<checkout::VoidManager>(checkout::VoidDeps{}, checkout::voidRepo(stage->Database()),
                                                 nullptr, logging::Discard(), borrowed(stage->Clock()));
}

Status CheckoutStage::RestoreVoids(const std::vector<checkout::VoidRecord>& records) {
  const Context ctx = Context::Background();
  checkout::voidRepo repo(stage->Database());
  // The records go in before Restore, which reads them back. A failed save stops the loop, leaving
  // the earlier records stored and the module without the new engine.
  for (const checkout::VoidRecord& record : records) {
    if (auto saved = repo.save(ctx, record); !saved) return FailWrap(saved.error(), "save void");
  }
  std::shared_ptr<checkout::VoidManager> voids = NewVoids();
  if (auto restored = voids->Restore(ctx); !restored) return FailWrap(restored.error(), "restore voids");
  module->UseVoids(std::move(voids));
  return Ok();
}

Result<print::Image> CheckoutStage::Shoot(bool dark, std::string_view panel, std::string_view scene,
                                          const std::function<Status()>& reach) {
  shell::AppWindow& app = stage->App();
  app.setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  app.handleModeSwitch(std::string(shell::kCheckoutMode));
  auto layout = [&](toolkit::Context& ctx) { app.layoutFrame(ctx); };
  // The pictures of this capture and the next are dropped; they are taken for the frames they
  // draw. This one lays out checkout mode before the panel is switched.
  if (auto entered = stage->Window().Capture(layout); !entered) return entered;
  app.switchPanel(panel);
  if (auto reached = reach(); !reached) return Fail(Wrap(reached.error(), std::string(scene)));
  if (auto shown = stage->Window().Capture(layout); !shown) return shown;
  stage->Clock().Advance(std::chrono::seconds(1));
  return stage->Settle(layout, dark);
}

}  // namespace qb::screens
