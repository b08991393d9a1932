#include "internal/ui/shell/window/app_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "internal/modules/auth/preferences/user_prefs_repo.h"
#include "internal/ui/shell/window/testing/app_window_fixture.h"
#include "internal/ui/shell/window/topics.h"

namespace qb::shell {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using toolkit::Key;
using testing::Journal;
using toolkit::WindowMode;
using toolkit::testing::WindowOp;

class AppWindowFlowTest : public testing::AppWindowTest {};

// Walks through the gates in order: mode choice, pairing, sign-in, then the screen. Choose draws
// as well, which is why the pairing screen already has a frame without a call to Frame.
TEST_F(AppWindowFlowTest, AModeIsChosenThenTheGatesOpenOneAfterAnother) {
  AppWindow& window = Make(Parts());
  window.SetPaired(false);
  const auto checkout = Register("checkout");
  EXPECT_EQ(window.activeID(), "") << "nothing shows until a mode is entered";

  Frame();
  EXPECT_EQ(modeScreen_->frames, 1);
  Choose("checkout");
  EXPECT_EQ(pairingScreen_->frames, 1);
  window.SetPaired(true);
  Frame();
  EXPECT_EQ(signInScreen_->frames, 1) << "checkout needs somebody signed in";
  SignInStaff();
  Frame();
  EXPECT_EQ(window.activeID(), "checkout");
  EXPECT_EQ(window.sidebar().Mode, "checkout");
  EXPECT_TRUE(window.sidebar().IsLoggedIn);
  // With a sign-in module the switcher starts shut, and no permissions have been set yet.
  EXPECT_FALSE(window.sidebar().ShowSwitcher) << "the switcher follows the permissions only";
  EXPECT_EQ(checkout->refreshes, 1);
  EXPECT_EQ(checkout->frames, 1);

  window.handleChangeMode();
  Frame();
  EXPECT_EQ(modeScreen_->resets, 1);
  EXPECT_EQ(modeScreen_->frames, 2);
  // Both modes open allow the switcher; entering tools afterwards has to write that same value
  // back.
  window.SetModeAccess(ModeAccess{.checkout = true, .tools = true});
  Choose("tools");
  EXPECT_EQ(window.activeID(), "dashboard");
  EXPECT_EQ(window.sidebar().Mode, "tools");
  EXPECT_TRUE(window.sidebar().ShowSwitcher) << "entering tools mode keeps what the permissions allow";
}

// The choice has to outlive the pairing gate: it stays pending until the device is paired, then
// opens the dashboard. Nobody signs in here, as tools does not ask for it.
TEST_F(AppWindowFlowTest, ToolsChosenOnAnUnpairedDeviceOpensTheDashboardOncePaired) {
  AppWindow& window = Make();
  const auto dashboard = Register("dashboard");
  window.SetPaired(false);
  Choose("tools");
  EXPECT_EQ(pairingScreen_->frames, 1);
  // Set from another thread, as pairing may be; joining first makes sure the next frame sees it.
  std::thread([&] { window.SetPaired(true); }).join();
  Frame();
  EXPECT_EQ(window.activeID(), "dashboard") << "the sidebar starts in tools mode, yet its first screen opens";
  EXPECT_EQ(dashboard->frames, 1);
}

// Without the module the window starts on the dashboard with the switcher allowed, so choosing
// checkout passes no sign-in gate.
TEST_F(AppWindowFlowTest, WithoutASignInModuleCheckoutOpensAtOnceAndTheSwitcherShows) {
  AppWindowParts parts = Parts();
  parts.signIn.reset();
  AppWindow& window = Make(std::move(parts));
  EXPECT_EQ(window.activeID(), "dashboard");
  Choose("checkout");
  EXPECT_EQ(signInScreen_->frames, 0);
  EXPECT_EQ(window.activeID(), "checkout");
  EXPECT_TRUE(window.sidebar().ShowSwitcher);
}

TEST_F(AppWindowFlowTest, PostedEffectsApplyInArrivalOrderBeforeTheScreenIsChosen) {
  AppWindow& window = Make();
  Choose("tools");
  std::vector<int> order;
  std::thread bus([&] {
    // The loop variable is captured by value, since the effects run only after this thread has
    // ended.
    for (int i = 1; i <= 3; ++i) window.PostEffect([&order, i](AppWindow&) { order.push_back(i); });
    window.PostEffect([](AppWindow& w) { w.handleChangeMode(); });
  });
  bus.join();
  EXPECT_TRUE(order.empty()) << "nothing runs on the posting thread";
  // Counted just before the frame, so that a single extra frame proves the mode change came ahead
  // of the screen choice.
  const int before = modeScreen_->frames;
  Frame();
  EXPECT_THAT(order, ElementsAre(1, 2, 3));
  EXPECT_EQ(modeScreen_->frames, before + 1) << "the reset mode shows in the same frame";
}

TEST_F(AppWindowFlowTest, TheSidebarsModeLinkEntersTheModeAndRecordsIt) {
  AppWindowParts parts = Parts();
  auto prefs = std::make_shared<auth::UserPrefsRepo>(*db_, *clock_);
  parts.signIn->userPrefs = prefs;
  AppWindow& window = Make(std::move(parts));
  SignInStaff();
  Choose("checkout");
  ASSERT_EQ(window.activeID(), "checkout");

  window.handleModeSwitch("tools");
  EXPECT_EQ(prefs->Get(ctx_, "ann@shop.co").LastMode, "checkout") << "the write waits for its task";
  // The preference is written on the window's tasks, which run only when the test says so.
  tasks_.RunAll();
  EXPECT_EQ(prefs->Get(ctx_, "ann@shop.co").LastMode, "tools");
  // One more frame shows that the chosen mode and the sidebar agree; if they did not, the frame
  // could lead back to checkout.
  Frame();
  EXPECT_EQ(window.modeChosen(), "tools");
  EXPECT_EQ(window.activeID(), "dashboard") << "the next frame keeps the link's mode";
  EXPECT_EQ(window.sidebar().Mode, "tools");
}

// The staff member stays signed in throughout, so the sign-in screen shows only because it was
// asked for.
TEST_F(AppWindowFlowTest, TheStoreStepShowsTheSignInScreenUntilItIsCleared) {
  AppWindow& window = Make();
  SignInStaff();
  Choose("checkout");
  window.handleSwitchStore();
  EXPECT_EQ(signInScreen_->storeSteps, 1);
  Frame();
  EXPECT_EQ(signInScreen_->frames, 1);
  // Runs at the head of the next frame, before the screen is chosen: the sign-in screen keeps its
  // single frame and checkout returns.
  window.PostEffect([](AppWindow& w) { w.EndAskedSignIn(); });
  Frame();
  EXPECT_EQ(signInScreen_->frames, 1);
  EXPECT_EQ(window.activeID(), "checkout");
}

TEST_F(AppWindowFlowTest, TheDashboardAsksForAFrameAtTheNextWholeSecondOfUptime) {
  AppWindowParts parts = Parts();
  parts.signIn.reset();
  // 2300 ms of uptime plus the 200 ms below make 2500 ms, so the third second begins 500 ms after
  // the frame.
  parts.startTime = driver_->Wall().Now() - 2300ms;
  AppWindow& window = Make(std::move(parts));
  Register("dashboard");
  Choose("tools");
  ASSERT_EQ(window.activeID(), "dashboard");
  // Both clocks move together: the uptime is read from the wall clock, while the redraw is due on
  // the steady one. Moving only one would shift the expected time.
  driver_->Steady().Advance(200ms);  // past the page entry
  driver_->Wall().Advance(200ms);
  Frame();
  EXPECT_THAT(driver_->Record().redraws, ElementsAre(driver_->Steady().SteadyNow() + 500ms));

  Register("orders");
  window.switchPanel("orders");
  Frame();  // the page entry starts
  driver_->Steady().Advance(200ms);
  Frame();
  EXPECT_TRUE(driver_->Record().redraws.empty()) << "other screens rest";
}

// The history grows to dashboard, orders, printers, and two steps back return to the dashboard.
TEST_F(AppWindowFlowTest, NavigationKeepsAHistoryAndReportsNewScreensOnly) {
  AppWindow& window = Make();
  SignInStaff();
  const auto dashboard = Register("dashboard");
  const auto orders = Register("orders");
  Register("printers");
  Register("job_history");
  Choose("tools");
  window.switchPanel("orders");
  window.switchPanel("printers");
  window.navigateBack();
  window.navigateBack();
  EXPECT_EQ(window.activeID(), "dashboard");
  window.navigateBack();
  EXPECT_EQ(window.activeID(), "dashboard") << "back from the first entry does nothing";
  // A new screen opened from the first entry replaces what lay ahead, so orders and printers leave
  // the history.
  window.switchPanel("job_history");
  EXPECT_THAT(window.history().Entries(), ElementsAre("dashboard", "job_history"));
  window.navigateForward();
  EXPECT_EQ(window.activeID(), "job_history") << "forward at the end does nothing";

  const int before = dashboard->refreshes;
  // Opening the active screen again adds no entry and reports no view.
  window.switchPanel("job_history");
  window.switchPanel("job_history");
  EXPECT_THAT(window.history().Entries(), ElementsAre("dashboard", "job_history"));
  EXPECT_THAT(ScreensViewed(), ElementsAre("dashboard", "orders", "printers", "orders", "dashboard", "job_history"));
  EXPECT_EQ(dashboard->refreshes, before);
  // Once for opening it and once for coming back to it from printers.
  EXPECT_EQ(orders->refreshes, 2);

  // A screen that is not registered is active but draws nothing.
  window.switchPanel("saved_tabs");
  EXPECT_EQ(window.activeID(), "saved_tabs");
  // Still the six views listed above: the unregistered screen is not reported.
  EXPECT_EQ(ScreensViewed().size(), 6u);
  EXPECT_EQ(window.sidebar().ActiveIndex, 6) << "not in the tools table: the highlight stays on job history";
}

TEST_F(AppWindowFlowTest, HistoryKeysStepBackAndForward) {
  AppWindow& window = Make();
  for (const char* id : {"dashboard", "orders", "printers"}) Register(id);
  Choose("tools");
  window.switchPanel("orders");
  window.switchPanel("printers");
  struct Press {
    Key key;
    std::uint8_t modifiers;
    char32_t character;
    const char* shown;
  };
  // Each row starts where the one before ended, beginning at printers, so the order of the rows
  // matters. Shift held with Alt does not stop the step, and in the last row an arrow without Alt
  // leaves orders in place.
  for (const Press& p : std::vector<Press>{
           {Key::kLeft, toolkit::kAlt | toolkit::kShift, 0, "orders"},
           {Key::kCharacter, toolkit::kCommand, '[', "dashboard"},
           {Key::kCharacter, toolkit::kCommand, ']', "orders"},
           {Key::kRight, toolkit::kAlt, 0, "printers"},
           {Key::kBack, 0, 0, "orders"},
           {Key::kLeft, 0, 0, "orders"},
       }) {
    SCOPED_TRACE(p.shown);
    driver_->Key(p.key, p.modifiers, p.character);
    Frame();
    EXPECT_EQ(window.activeID(), p.shown);
  }
  // The keys are not read while a gate screen shows.
  window.handleChangeMode();
  driver_->Key(Key::kBack);
  Frame();
  EXPECT_EQ(window.activeID(), "orders");
}

TEST_F(AppWindowFlowTest, TheThemeTogglesStoresAndAnnouncesItsMode) {
  // The handler may run on a thread of the bus, so the list needs a lock.
  std::mutex mu;
  std::vector<std::string> announced;
  auto unsubscribe = events::Subscribe(*bus_, kThemeChanged, [&](const Context&, const std::string& mode) {
    std::lock_guard lock(mu);
    announced.push_back(mode);
    return Ok();
  });
  AppWindow& window = Make();
  window.toggleTheme();
  EXPECT_EQ(window.theme().Mode, "dark");
  EXPECT_TRUE(window.sidebar().IsDark);
  EXPECT_EQ(window.theme().Toolkit.palette.bg, components::kDarkPalette.Background);
  // The mode changes at once, but its row is written by a task, so the tasks run before the
  // setting is read.
  tasks_.RunAll();
  EXPECT_EQ(Setting("ui.theme"), "dark");
  window.toggleTheme();
  tasks_.RunAll();
  EXPECT_EQ(Setting("ui.theme"), "light");
  EXPECT_FALSE(window.sidebar().IsDark);
  // setThemeMode takes text as it comes: "sepia" is kept and announced unchanged.
  window.setThemeMode("sepia");
  window.toggleTheme();
  EXPECT_EQ(window.theme().Mode, "light") << "any mode but light toggles to light";
  // Stopped before the lock is taken, because the handler takes mu too.
  bus_->Stop();
  std::lock_guard lock(mu);
  EXPECT_THAT(announced, ElementsAre("dark", "light", "sepia", "light"));
  unsubscribe();
}

// The theme stands at light, as if configured. "dark" in the store replaces it, while "Dark"
// counts as no choice and leaves it light.
TEST_F(AppWindowFlowTest, TheStoredThemeBeatsTheConfiguredOneUnlessItIsMisspelt) {
  for (const auto& [stored, mode] : std::vector<std::pair<std::string, std::string>>{{"dark", "dark"},
                                                                                       {"Dark", "light"}}) {
    SCOPED_TRACE(stored);
    Set("ui.theme", stored);
    // Both passes share one theme, and the first leaves it dark; without this the second would
    // start from the wrong mode.
    theme_->applyMode("light");
    AppWindow& window = Make();
    EXPECT_EQ(window.theme().Mode, mode);
    EXPECT_EQ(window.sidebar().IsDark, mode == "dark");
  }
}

TEST_F(AppWindowFlowTest, ConfigurationEventsKeepTheWindowStateAndTheFocus) {
  AppWindow& window = Make();
  Frame();  // the density is known from the first frame on
  // Two sizes in quick succession: the rows have to hold the later one, 950 by 680, once the 500
  // ms below have let the debounce run out.
  driver_->SetSize({900, 650});
  driver_->SetSize({950, 680});
  driver_->Steady().Advance(500ms);
  tasks_.RunAll();
  EXPECT_EQ(Setting("window_width"), "950");
  EXPECT_EQ(Setting("window_height"), "680");
  EXPECT_EQ(Setting("window_maximized"), "0");
  // Maximizing is stored without moving the clock, so it does not wait for the debounce as a size
  // does.
  driver_->SetMode(WindowMode::kMaximized);
  tasks_.RunAll();
  EXPECT_EQ(Setting("window_maximized"), "1");

  driver_->SetFocused(true);
  window.RequestAttention();
  Frame();
  EXPECT_TRUE(driver_->Operations().empty()) << "a focused window is left alone";
  // Losing the focus is what lets the second request through; the operations then come in the
  // order RequestAttention makes them.
  driver_->SetFocused(false);
  window.RequestAttention();
  Frame();
  EXPECT_THAT(driver_->Operations(), ElementsAre(WindowOp::kShow, WindowOp::kRaise, WindowOp::kFlash));
}

TEST_F(AppWindowFlowTest, ServicesStartOnceAndShutdownFromThreeThreadsStopsEachOnceAndClosesOnce) {
  Journal journal;
  AppWindowParts parts = Parts();
  parts.services = {.labelSpooler = journal.Service("labels"), .receiptSpooler = journal.Service("receipts")};
  parts.onClose = [&] { journal.Add("on close"); };
  AppWindow& window = Make(std::move(parts));
  // Run asks for the start again, yet the journal shows each service started once.
  ASSERT_TRUE(window.StartServices());  // before the loop, as the program starts them

  const Status ran = window.Run([&](toolkit::FrameLayout layout) -> Status {
    EXPECT_TRUE(driver_->Frame(layout));
    // Releases the three callers together so that their calls overlap. The count has to match the
    // number of threads, or they would wait forever.
    std::latch ready(3);
    std::vector<std::jthread> callers;
    for (int i = 0; i < 3; ++i) {
      callers.emplace_back([&] {
        ready.arrive_and_wait();
        window.shutdown();
      });
    }
    // Destroying the threads joins them, so all three calls have returned before the next frame.
    callers.clear();
    EXPECT_TRUE(driver_->Frame(layout));  // the close is made at the frame start
    return Ok();
  });
  EXPECT_TRUE(ran);
  // Services stop in the reverse of their start order, and onClose comes last. Run adds a fourth
  // shutdown after the loop, which leaves no entry.
  EXPECT_THAT(journal.Entries(),
              ElementsAre("start labels", "start receipts", "stop receipts", "stop labels", "on close"));
  EXPECT_THAT(driver_->Operations(), ElementsAre(WindowOp::kClose));
}

// An early shutdown is no error: Run returns success without entering the loop. The receipts
// service never started, so it is not stopped either, but onClose is still called.
TEST_F(AppWindowFlowTest, ShutdownBeforeRunMeansRunStartsNothing) {
  Journal journal;
  AppWindowParts parts = Parts();
  parts.services = {.receiptSpooler = journal.Service("receipts")};
  parts.onClose = [&] { journal.Add("on close"); };
  AppWindow& window = Make(std::move(parts));
  window.shutdown();
  bool looped = false;
  EXPECT_TRUE(window.Run([&](toolkit::FrameLayout) -> Status {
    looped = true;
    return Ok();
  }));
  EXPECT_FALSE(looped);
  EXPECT_THAT(journal.Entries(), ElementsAre("on close"));
}

}  // namespace
}  // namespace qb::shell
