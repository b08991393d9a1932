/*
 * Runs the till screen against a scripted HTTP backend, brings it to a scene's view by clicking
 * and typing, and shoots it. New wires the backend, client, signed-in session, task runner and
 * panel together; Shoot then switches the app to the panel, calls reachView and captures the
 * window. The headless driver and the app window lay out one shared panel, so a form opened
 * through the driver is what the window shows. The dark setting goes to the window alone, as the
 * driver serves only to reach the view.
 */
#include "tests/screens/till_stage.h"

#include <chrono>
#include <functional>
#include <string>

#include "internal/clock/fake_clock.h"
#include "internal/clock/task_runner.h"
#include "internal/httpx/client.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/till/service.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/till/testing/screen_driver.h"
#include "internal/ui/panels/till/till_panel.h"
#include "internal/ui/shell/navigation/app_mode.h"
#include "internal/ui/shell/theme/theme_mode.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/window/window.h"
#include "tests/fakes/http_fake.h"
#include "tests/screens/scene_tasks.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {

namespace {

// Fields left out mean no shifts and the home view. The close, safe-drop and detail scenes set
// shifts to true because their clicks need an open or a closed shift to act on.
constexpr TillScene kTillScenes[] = {
    {"till-home-no-shift", {1280, 800}},
    {"till-home-shift", {1280, 800}, true},
    // The card's inner width either side of its 520 dp threshold in checkout
    // mode's content area.
    {"till-card-narrow", {640, 800}},
    {"till-card-wide", {760, 800}},
    {"till-history-loading", {1280, 800}, false, TillView::kHistoryLoading},
    {"till-open-error", {1280, 800}, false, TillView::kOpenError},
    {"till-close-error", {1280, 800}, true, TillView::kCloseError},
    {"till-safedrop-error", {1280, 800}, true, TillView::kSafeDropError},
    {"till-detail-full", {1280, 800}, true, TillView::kDetailFull},
    {"till-detail-fewest", {1280, 800}, true, TillView::kDetailFewest},
    {"till-failed-banner", {1280, 800}, true, TillView::kFailedBanner},
};

// The figures agree with each other: for s-over, 150 + 32000 - 2000 gives the expected 30150, and
// the counted 30162.50 leaves the variance of 12.50. The detail scenes find a shift by its
// register number and status, so registers 2 and 4 must each have just one closed shift. s-over
// carries every field, while s-bare lacks the count, variance, totals and closing time.
constexpr const char* kShifts = R"({"results": [
  {"id": "s-open", "status": "OPEN", "cash_register": {"id": "r-1", "register_number": "1"},
   "opening_float": "150.00", "expected_cash": "48250.50", "total_sales": "48100.50", "total_safe_drops": "0.00",
   "opened_at": "2026-11-18T08:00:00Z"},
  {"id": "s-over", "status": "CLOSED", "cash_register": {"id": "r-2", "register_number": "2"},
   "opening_float": "150.00", "expected_cash": "30150.00", "actual_cash": "30162.50", "variance": "12.50",
   "variance_status": "OVER", "total_sales": "32000.00", "total_safe_drops": "2000.00",
   "opened_at": "2026-11-17T08:02:41Z", "closed_at": "2026-11-17T17:31:05Z"},
  {"id": "s-short", "status": "CLOSED", "cash_register": {"id": "r-1", "register_number": "1"},
   "opening_float": "150.00", "expected_cash": "18150.00", "actual_cash": "16650.00", "variance": "-1500.00",
   "variance_status": "SHORT", "opened_at": "2026-11-16T08:00:00Z", "closed_at": "2026-11-16T18:00:00Z"},
  {"id": "s-even", "status": "CLOSED", "cash_register": {"id": "r-3", "register_number": "3"},
   "opening_float": "150.00", "expected_cash": "9150.00", "actual_cash": "9150.00", "variance": "0.00",
   "variance_status": "BALANCED", "opened_at": "2026-11-15T08:00:00Z", "closed_at": "2026-11-15T16:00:00Z"},
  {"id": "s-bare", "status": "CLOSED", "cash_register": {"id": "r-4", "register_number": "4"},
   "opening_float": "150.00", "expected_cash": "150.00", "opened_at": "2026-11-14T08:00:00Z"}]})";
constexpr const char* kRegisters = R"({"results": [
  {"id": "r-1", "register_number": "1", "default_opening_float": "150.00"},
  {"id": "r-2", "register_number": "2", "default_opening_float": "100.00"}]})";

using connect::testing::Json;

}  // namespace

std::span<const TillScene> TillScenes() { return kTillScenes; }

// The screen stage comes first, since its clock and database go into what follows. The backend
// must be running before the client asks for its base URL.
Result<std::unique_ptr<TillStage>> TillStage::New(const TillScene& scene, const StageLook& look) {
  auto stage = ScreenStage::New(scene.sizeDp, look);
  if (!stage) return Fail(stage.error());
  std::unique_ptr<TillStage> till(new TillStage());
  till->scene_ = scene;
  till->stage_ = std::move(*stage);
  till->keys_ = std::make_unique<testsupport::TempDir>();

  till->backend_ = fakes::HttpFake::Start();
  fakes::HttpFake& backend = *till->backend_;
  // The 42 in these paths is the store ID given to the session below; change one and the other
  // must follow, or the requests miss their scripted answers.
  backend.Script("GET", "/v1/api/cash-shifts/42/my-shifts/",
                 {Json(200, scene.shifts ? kShifts : R"({"results": []})")});
  backend.Script("GET", "/v1/api/cash-registers/42/", {Json(200, kRegisters)});
  // Refuses the close of s-open, the one open shift in kShifts, which is what the failed-banner
  // scene waits for.
  backend.Script("POST", "/v1/api/cash-shifts/42/s-open/close/",
                 {Json(400, R"({"message": "Counted cash does not match the drawer"})")});

  // A separate clock that starts at the stage's time. Advancing the stage's clock later does not
  // move it, so the client and the credential store stay at the starting time.
  auto clock = std::make_shared<clock::FakeClock>(till->stage_->Clock().Now());
  // The key store writes under keys_, a temporary directory the stage owns so that it lasts as
  // long as the client does.
  auto credentials = std::make_shared<connect::AuthStore>(
      till->stage_->Database(),
      std::make_shared<protect::Protector>(platform::NewFileKeyStore(till->keys_->path() / "keys"),
                                           "device-credentials"),
      clock);
  auto rest = std::make_shared<connect::APIClient>(backend.BaseUrl(), credentials, logging::Discard(), "0.0.0",
                                                   httpx::NewClient(), clock);
  rest->SetUserToken("id-token");
  rest->SetSessionToken("session-1");
  till->staff_ = auth::NewAuthState();
  // The panel's auth module and the till service share this one state, so both see the same user
  // and store. The session ID matches the token set on the client.
  till->staff_->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                           auth::StoreInfo{.ID = "42", .Name = "Lekki", .Currency = "NGN"});

  // Same size and density as the window, so a width-dependent layout, such as the card at 640 or
  // 760 dp, comes out alike in both.
  till->driver_ = toolkit::testing::Headless::New({.sizeDp = scene.sizeDp, .density = look.density});
  // True only for the history-loading scene, whose first load has to stay unfinished while it is
  // shot.
  till->tasks_ = std::make_unique<SceneTasks>(scene.view == TillView::kHistoryLoading);
  // The panel gets plain pointers to the driver and the task runner and does not own them, so both
  // must outlive it.
  till->panel_ = till_panel::NewTillPanel(
      {.module = checkout::NewModule(auth::NewModule(till->staff_), nullptr),
       .service = std::make_shared<till::Service>(till->staff_, std::move(rest), logging::Discard()),
       .window = till->driver_.get(),
       .tasks = till->tasks_.get()});
  till->stage_->App().RegisterPanel(till->panel_);
  return till;
}

// Members are destroyed in reverse order of declaration, which would take driver_ before panel_
// and leave the panel with a dangling window pointer. Hence the explicit resets: first the stage,
// whose app has the panel registered, then the panel, while driver_ and tasks_ still exist.
TillStage::~TillStage() {
  stage_.reset();
  panel_.reset();
}

Status TillStage::reachView() {
  till_panel::testing::ScreenDriver screen(*driver_,
                                           [&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); });
  // The load, and the frame that shows it.
  for (int i = 0; i < 2; ++i) {
    if (auto drawn = screen.Frame(); !drawn) return drawn;
  }
  // Runs the steps in order and stops at the first failure, since each one relies on what the step
  // before put on the screen.
  auto steps = [&](std::initializer_list<std::function<Status()>> list) -> Status {
    for (const auto& step : list) {
      if (auto done = step(); !done) return done;
    }
    return Ok();
  };
  switch (scene_.view) {
    case TillView::kHome:
    case TillView::kHistoryLoading:
      return Ok();
    // The label is clicked twice: first on the home card to open the form, then on the form to
    // submit it. Close Shift below works the same way.
    case TillView::kOpenError:
      return steps({[&] { return screen.Click("Open Shift"); }, [&] { return screen.Frame(); },
                    [&] { return screen.Type("Opening Float", "1,500"); }, [&] { return screen.Click("Open Shift"); }});
    case TillView::kCloseError:
      return steps({[&] { return screen.Click("Close Shift"); },
                    [&] { return screen.Type("Physical Cash Count", "-50"); },
                    [&] { return screen.Click("Close Shift"); }});
    case TillView::kSafeDropError:
      return steps({[&] { return screen.Click("Safe Drop"); }, [&] { return screen.Type("Drop Amount", "0"); },
                    [&] { return screen.Click("Record Drop"); }});
    // Register 2's closed shift is s-over, the record with every field; register 4's, below, is
    // s-bare.
    case TillView::kDetailFull:
      return screen.Click("Register 2 · CLOSED");
    case TillView::kDetailFewest:
      return screen.Click("Register 4 · CLOSED");
    case TillView::kFailedBanner:
      // The refusal arrives after Cancel.
      return steps({[&] { return screen.Click("Close Shift"); },
                    [&] { return screen.Type("Physical Cash Count", "48200"); },
                    [&] {
                      // Holding starts before the submitting click, so the close request is still
                      // waiting when Cancel is clicked. Without it the refusal could arrive while
                      // the form is open, and the scene would not show the banner on home.
                      tasks_->Hold(true);
                      return screen.Click("Close Shift");
                    },
                    [&] { return screen.Click("Cancel"); },
                    [&] {
                      // Holding ends before the waiting work runs, so tasks started from then on
                      // are not held in turn. The last frame lets the panel show the refusal.
                      tasks_->Hold(false);
                      tasks_->RunHeld();
                      return screen.Frame();
                    }});
  }
  return Ok();
}

// The order matters: theme and mode are set before the first capture, the switch to the till comes
// before the clicks, and another capture lets the window lay out the state the clicks left. A
// failure on the way to the view is returned with the scene's name.
Result<print::Image> TillStage::Shoot(bool dark) {
  shell::AppWindow& app = stage_->App();
  app.setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  app.handleModeSwitch(std::string(shell::kCheckoutMode));
  auto layout = [&](toolkit::Context& ctx) { app.layoutFrame(ctx); };
  // The first frame enters the mode; the switch to the screen reloads it.
  if (auto entered = stage_->Window().Capture(layout); !entered) return entered;
  app.switchPanel("till");
  if (auto reached = reachView(); !reached) return Fail(Wrap(reached.error(), std::string(scene_.name)));
  if (auto shown = stage_->Window().Capture(layout); !shown) return shown;
  stage_->Clock().Advance(std::chrono::seconds(1));
  return stage_->Settle(layout, dark);
}

}  // namespace qb::screens
