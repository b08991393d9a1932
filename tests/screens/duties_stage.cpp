/*
 * Puts the duties panel into one of its views and shoots it in the main window. New scripts a fake
 * backend for the scene, makes the panel over signed-in modules and registers it with a
 * ScreenStage. Shoot then has reachView click through a headless driver that draws the same panel
 * object, so the state reached there is what the window's next capture shows. The scripted
 * replies, the held tasks and the clicks together decide the view.
 */
#include "tests/screens/duties_stage.h"

#include <chrono>
#include <functional>
#include <string>

#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/ui/panels/duties/panel.h"
#include "internal/ui/panels/duties/testing/roster_json.h"
#include "internal/ui/panels/duties/testing/signed_in.h"
#include "internal/ui/panels/till/testing/screen_driver.h"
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

using namespace std::chrono_literals;
using connect::testing::Json;
using duties::testing::Duty;
using duties::testing::Roster;
using duties::testing::RosterJSON;
using duties::testing::Task;
using duties::testing::TaskPageJSON;

// The driver and the window share this size, so the panel is laid out alike where it is clicked
// and where it is shot.
constexpr toolkit::Point kDutiesSizeDp{1280, 900};
constexpr const char* kDutiesRosterPath = "/v1/api/rosters/42/duties/";
constexpr const char* kDutiesTasksPath = "/v1/api/tasks/42/";

constexpr DutiesScene kDutiesScenes[] = {
    {"duties-signed-out", DutiesView::kSignedOut},
    {"duties-loading", DutiesView::kLoading},
    {"duties-roster", DutiesView::kRoster},
    {"duties-stale", DutiesView::kStale},
    {"duties-failed", DutiesView::kFailed},
    {"duties-count-hint", DutiesView::kCountHint},
    {"duties-unavailable-form", DutiesView::kUnavailableForm},
    {"duties-handover-form", DutiesView::kHandoverForm},
    {"duties-tasks-loading", DutiesView::kTasksLoading},
    {"duties-task-error", DutiesView::kTaskError},
    {"duties-selection-changed", DutiesView::kSelectionChanged},
    {"duties-updated", DutiesView::kUpdated},
    {"duties-banner", DutiesView::kBanner},
};

// The id ties this duty to the handover path scripted in New and to the tasks below. User "7" is
// the signed-in member, which makes the duty their own.
Duty ownDuty() { return {.id = "d-own", .user = "7", .name = "Ada Okafor", .reason = "Weekend rota"}; }

// A duty of each status: Ada's current one first.
Roster everyStatus(clock::SystemTime now) {
  // The offsets count from now: the ended duty ran from nine hours ago to one hour ago. Order
  // matters too, as New takes the planned duty by its index, 3, and changes the first one for the
  // handover's answer.
  return {.asOf = now,
          .duties = {ownDuty(),
                     {.id = "d-up", .kind = "shift_supervisor", .user = "7", .name = "Ada Okafor", .startsIn = 2h,
                      .endsIn = 6h, .status = "scheduled"},
                     {.id = "d-gap", .kind = "department_supervisor", .department = "Bakery", .name = std::nullopt,
                      .member = std::nullopt, .status = "gap", .source = "automatic", .reason = "No eligible cover"},
                     {.id = "d-draft", .kind = "department_supervisor", .department = "Grill", .name = "Tunde Bello",
                      .status = "planned"},
                     {.id = "d-rev", .kind = "shift_supervisor", .user = "7", .name = "Ada Okafor", .status = "revoked"}},
          .recent = {{.id = "d-end", .kind = "manager_on_duty", .user = "7", .name = "Ada Okafor", .startsIn = -9h,
                      .endsIn = -1h, .status = "ended"}},
          .nextChangeAt = now + 1h};
}

// The first task is the one that reachView checks and that the second scripted reply leaves out,
// so its title and place must stay in step with both.
const Task kHandoverTasks[] = {{.id = "t-1", .title = "Count the back-office safe", .duty = "d-own"},
                       {.id = "t-2", .title = "Finish the chiller temperature log", .duty = "d-own"},
                       {.id = "t-3", .title = "Brief the evening cashier", .duty = "d-own"}};

}  // namespace

std::span<const DutiesScene> DutiesScenes() { return kDutiesScenes; }

// The backend is declared first and so destroyed last, which keeps it up to answer the sign-out
// that the modules send when they stop.
struct DutiesStage::Parts {
  std::unique_ptr<fakes::HttpFake> backend = fakes::HttpFake::Start();
  std::unique_ptr<duties::testing::SignedInModules> modules;
  std::unique_ptr<toolkit::testing::Headless> driver;
  std::unique_ptr<SceneTasks> tasks;
  std::shared_ptr<duties::Panel> panel;
  std::unique_ptr<ScreenStage> stage;
};

DutiesStage::DutiesStage() : parts_(std::make_unique<Parts>()) {}

// The panel is closed while the stage and the modules still exist, then the stage goes before the
// panel it was given. The panel is null when New failed before making it.
DutiesStage::~DutiesStage() {
  Parts& p = *parts_;
  if (p.panel) p.panel->Close();
  p.stage.reset();
  p.panel.reset();
}

Result<std::unique_ptr<DutiesStage>> DutiesStage::New(const DutiesScene& scene, const StageLook& look) {
  std::unique_ptr<DutiesStage> duties(new DutiesStage());
  duties->scene_ = scene;
  Parts& p = *duties->parts_;
  auto modules = duties::testing::SignedInModules::Open(p.backend->BaseUrl());
  if (!modules) return Fail(modules.error());
  p.modules = std::move(*modules);
  p.driver = toolkit::testing::Headless::New({.sizeDp = kDutiesSizeDp, .density = look.density});
  // Only the loading scene holds its tasks from the start, which keeps the first load from
  // finishing.
  p.tasks = std::make_unique<SceneTasks>(scene.view == DutiesView::kLoading);
  // The panel's window and tasks are the driver's and the scene's, not those of the stage, and it
  // borrows both by bare pointer.
  p.panel = duties::NewPanel({.authModule = p.modules->Auth(),
                              .connectModule = p.modules->Connect(),
                              .window = p.driver.get(),
                              .tasks = p.tasks.get(),
                              .backOfficeOrigin = "https://office.example"});
  // The panel must be made before the stage, as the callback takes the banner from it.
  auto stage = ScreenStage::New(kDutiesSizeDp, look,
                                [&](toolkit::WindowHost&) { return duties::BannerOf(p.panel); });
  if (!stage) return Fail(stage.error());
  p.stage = std::move(*stage);
  p.stage->App().RegisterPanel(p.panel);
  // Both clocks at the stage's time, which the roster is written for.
  p.driver->Wall().Advance(p.stage->Clock().Now() - p.driver->Wall().Now());
  const clock::SystemTime now = p.stage->Clock().Now();

  fakes::HttpFake& backend = *p.backend;
  // The sign-out when the modules stop.
  backend.Script("DELETE", "/v1/api/auth/sessions/current/", {fakes::Reply{.status = 204}});
  Roster roster = everyStatus(now);
  // Ten minutes is well over the two after which a roster counts as stale. The other scenes date
  // theirs at the stage's present time.
  if (scene.view == DutiesView::kStale) roster.asOf = now - 10min;
  // The range leans on the order of DutiesView: it covers the six views from kUnavailableForm to
  // kUpdated, and a view added between them would get the short roster as well.
  const bool form = scene.view >= DutiesView::kUnavailableForm && scene.view <= DutiesView::kUpdated;
  // One own duty, so that its buttons are the only ones of their names.
  if (form) roster = {.asOf = now, .duties = {ownDuty(), roster.duties[3]}};
  // The member's duty becomes the only one and gains the capability to start stock counts, which
  // is what the hint is about.
  if (scene.view == DutiesView::kCountHint) {
    Duty counting = ownDuty();
    counting.kind = "department_supervisor";
    counting.department = "Produce";
    counting.capabilities = {"stock_count.initiate"};
    roster = {.asOf = now, .duties = {counting}};
  }
  backend.Script("GET", kDutiesRosterPath,
                 {scene.view == DutiesView::kFailed ? Json(403, R"({"detail":"No roster access"})")
                                                    : Json(200, RosterJSON(roster))});
  const std::vector<Task> all(std::begin(kHandoverTasks), std::end(kHandoverTasks));
  const std::vector<Task> fewer{kHandoverTasks[1], kHandoverTasks[2]};
  // The replies are for successive loads. The first has all three tasks, or the refusal in
  // kTaskError; the second lacks the first task, which kSelectionChanged needs after its refresh.
  backend.Script("GET", kDutiesTasksPath,
                 {scene.view == DutiesView::kTaskError ? Json(503, "{}") : Json(200, TaskPageJSON(all)),
                  Json(200, TaskPageJSON(fewer))});
  // The handover's answer is the same roster with the first duty passed to user "9" at revision 2.
  // Each roster built above has the own duty first, so front() is the duty that the path names.
  Roster after = roster;
  after.duties.front().user = "9";
  after.duties.front().name = "Tunde Bello";
  after.duties.front().revision = 2;
  backend.Script("POST", "/v1/api/rosters/42/duties/d-own/handover/", {Json(200, RosterJSON(after))});
  // Signing in comes after the scripts, so that requests it sets off find their replies in place.
  if (scene.view != DutiesView::kSignedOut) p.modules->SignIn();
  return duties;
}

Status DutiesStage::reachView() {
  Parts& p = *parts_;
  // Draws the banner and the screen without the shell around them, so clicks by text meet the
  // panel's own items only.
  till_panel::testing::ScreenDriver screen(*p.driver, [&](toolkit::Context& ctx) {
    p.panel->Banner(ctx, p.driver->theme());
    p.panel->Layout(ctx, p.driver->theme());
  });
  // The load, and the frame that shows it.
  for (int i = 0; i < 2; ++i) {
    if (auto drawn = screen.Frame(); !drawn) return drawn;
  }
  // Runs the steps in order and stops at the first failure. The closing frame lets the panel take
  // the last click before the window is captured.
  auto steps = [&](std::initializer_list<std::function<Status()>> list) -> Status {
    for (const auto& step : list) {
      if (auto done = step(); !done) return done;
    }
    return screen.Frame();
  };
  switch (scene_.view) {
    case DutiesView::kSignedOut:
    case DutiesView::kLoading:
    case DutiesView::kRoster:
    case DutiesView::kStale:
    case DutiesView::kFailed:
    case DutiesView::kCountHint:
    case DutiesView::kBanner:
      // These views need no clicks: the sign-in, the script, the held tasks or the panel that
      // Shoot switches to already sets them apart.
      return Ok();
    case DutiesView::kUnavailableForm:
      return steps({[&] { return screen.Click("I’m unavailable"); }});
    case DutiesView::kHandoverForm:
    case DutiesView::kTaskError:
      // Both views take the same click; the scripted reply to the task request decides between the
      // form and the error.
      return steps({[&] { return screen.Click("Hand over duty work"); }});
    case DutiesView::kTasksLoading:
      return steps({[&] {
                      // Held only now, because the roster had to load in the frames above. The
                      // task request made by the click then stays unfinished.
                      p.tasks->Hold(true);
                      return screen.Click("Hand over duty work");
                    }});
    case DutiesView::kSelectionChanged:
      // The task list must be drawn before its first task can be clicked. Refresh then loads the
      // list again, and the second reply no longer holds the checked task.
      return steps({[&] { return screen.Click("Hand over duty work"); }, [&] { return screen.Frame(); },
                    [&] { return screen.Click("Count the back-office safe"); },
                    [&] {
                      p.panel->Refresh();
                      return screen.Frame();
                    },
                    [&] { return screen.Frame(); }});
    case DutiesView::kUpdated:
      // The notes are typed before saving, and the frames after the click let the scripted answer
      // arrive and be drawn.
      return steps({[&] { return screen.Click("Hand over duty work"); }, [&] { return screen.Frame(); },
                    [&] { return screen.Type("Handover notes *", "Safe counted, chiller log half done."); },
                    [&] { return screen.Click("Save handover"); }, [&] { return screen.Frame(); }});
  }
  // Each named view returns from the switch, so only a value outside the enum gets here.
  return Ok();
}

Result<print::Image> DutiesStage::Shoot(bool dark) {
  Parts& p = *parts_;
  shell::AppWindow& app = p.stage->App();
  app.setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  app.handleModeSwitch(std::string(shell::kCheckoutMode));
  auto layout = [&](toolkit::Context& ctx) { app.layoutFrame(ctx); };
  if (auto entered = p.stage->Window().Capture(layout); !entered) return entered;
  // The banner stands above the register's neighbour; every other scene is
  // the duties screen itself.
  app.switchPanel(scene_.view == DutiesView::kBanner ? "till" : "duties");
  // The scene's name goes into the error, since the steps themselves report only what they failed
  // to do.
  if (auto reached = reachView(); !reached) return Fail(Wrap(reached.error(), std::string(scene_.name)));
  if (auto shown = p.stage->Window().Capture(layout); !shown) return shown;
  // Only the stage's clock moves on; the driver's stays at the time for which the roster was
  // written.
  p.stage->Clock().Advance(std::chrono::seconds(1));
  return p.stage->Settle(layout, dark);
}

}  // namespace qb::screens
