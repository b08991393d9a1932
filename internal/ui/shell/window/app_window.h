#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_pool.h"
#include "internal/logging/logger.h"
#include "internal/ui/components/motion.h"
#include "internal/ui/shell/navigation/app_mode.h"
#include "internal/ui/shell/navigation/nav_history.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/shell/window/gate_screens.h"
#include "internal/ui/shell/window/lifecycle.h"
#include "internal/ui/shell/window/main_layout.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/shell/window/settings_rows.h"
#include "internal/ui/shell/window/window_state.h"
#include "internal/ui/toolkit/frame/frame.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::auth {
class AuthState;
class Service;
class UserPrefsRepo;
}  // namespace qb::auth
namespace qb::events {
class Bus;
}
namespace qb::offline_orders {
class Repo;
}
namespace qb::print {
class ReceiptSpooler;
}
namespace qb::store {
class Store;
}

namespace qb::shell {

// What the window uses of the staff sign-in module.
struct SignInParts {
  std::shared_ptr<auth::AuthState> state;
  // The sign-in service; none until the module has started.
  std::function<std::shared_ptr<auth::Service>()> service;
  std::shared_ptr<auth::UserPrefsRepo> userPrefs;  // may be absent
};

// What the window is built from. Everything but the host, the theme, the
// store and the clock may be absent, and switches off what depends on it.
struct AppWindowParts {
  // Outlives the window and the tasks it hands out.
  toolkit::WindowHost* host = nullptr;
  QuarnTheme* theme = nullptr;  // outlives the window
  std::shared_ptr<store::Store> store;
  std::shared_ptr<events::Bus> bus;
  logging::Logger logger = logging::Discard();
  clock::Clock* clock = nullptr;  // the size debounce
  std::string version;
  clock::SystemTime startTime{};  // the dashboard's uptime counts from here
  std::function<void()> onClose;  // called last by shutdown
  std::optional<SignInParts> signIn;
  // Whether the cloud link reports itself healthy; absent without it.
  std::function<bool()> cloudHealthy;
  std::shared_ptr<print::ReceiptSpooler> receiptSpooler;
  std::shared_ptr<offline_orders::Repo> offlineRepo;
  WindowServices services;
  // The window state as RestoreWindowState read it, before the window was
  // made with it.
  RestoredWindow restored;
  // Drawn above the active screen, in this order.
  std::vector<std::shared_ptr<Banner>> banners;
  // Drawn above every screen, the mode choice, pairing and sign-in screens
  // too (over their top), and in the main layout in a space of its own
  // above the screen: what staff must see whatever they are doing.
  std::shared_ptr<Banner> alert;
  std::shared_ptr<ModeChoiceScreen> modeScreen;
  std::shared_ptr<PairingScreen> pairingScreen;
  std::shared_ptr<SignInScreen> signInScreen;
  bool paired = true;
  // Where blocking work runs; null: a bounded pool the window owns.
  clock::TaskRunner* tasks = nullptr;
};

// The running window: it chooses each frame between the mode choice, the
// pairing, the sign-in screen and the main layout; navigates between the
// registered screens with a history; keeps the theme and the window's size;
// and starts and stops the services it was given.
//
// Everything runs on the UI thread (the thread that made the window and runs
// its loop) unless it says otherwise. Other threads reach it through
// PostEffect, SetPaired, RequestAttention, Show and shutdown.
class AppWindow {
 public:
  // Restores the window state and the stored theme, and counts the offline
  // badge.
  explicit AppWindow(AppWindowParts parts);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Starts the services on this thread, unless a shutdown came first (then
  // false). Run starts them when this was not called before.
  bool StartServices() { return lifecycle_.Start(); }
  // Starts the services (nothing, and returns at once, after a shutdown),
  // then draws frames through `loop` (the host's frame loop) on this thread
  // until it returns; shuts down and returns the loop's result.
  using FrameLoop = toolkit::FunctionRef<Status(toolkit::FrameLayout)>;
  [[nodiscard]] Status Run(FrameLoop loop);
  // Any thread.
  void Show();
  // Any thread: raises the window and asks for attention unless it has the
  // focus.
  void RequestAttention();
  // Any thread, once: stops the services on the calling thread, asks the
  // host to close, then calls onClose. Later calls wait for the first.
  void shutdown();

  // One frame: the screen the window is in, drawn with the theme.
  toolkit::Dimensions layoutFrame(toolkit::Context& ctx);

  // Any thread: `effect` runs on the UI thread at the next frame start, in
  // the order effects were posted, before the screen is chosen. Bus handlers
  // reach the window this way.
  void PostEffect(std::move_only_function<void(AppWindow&)> effect);
  // Any thread.
  void SetPaired(bool paired);
  // Where screens run their blocking work; results come back through the
  // host's FrameQueue.
  clock::TaskRunner& Tasks() { return *tasks_; }
  toolkit::WindowHost& Host() { return host_; }

  // Screens and navigation. Any thread may register.
  void RegisterPanel(std::shared_ptr<Panel> panel);
  // The registered screens, by ID.
  std::vector<std::shared_ptr<Panel>> Panels();
  void switchPanel(std::string_view id) { switchPanelWithHistory(id, true); }
  void switchPanelWithHistory(std::string_view id, bool record);
  void handleGlobalKeys(const toolkit::Context& ctx);
  void navigateBack();
  void navigateForward();

  void toggleTheme();
  void setThemeMode(const ThemeMode& mode);

  // The sidebar's and the register's actions.
  void handleSwitchUser();
  void handleSwitchStore();
  // The sign-in screen from its first step, over the mode entered, for a
  // staff member whose sign-in the backend turned away; what the screens
  // hold stays.
  void handleSignInAgain();
  void handleChangeMode();
  void handleModeSwitch(const AppMode& mode);
  void handleReprintLastReceipt();
  // Counts the offline-sales badge on a task: at construction, on every
  // entry to a mode and on every change of the queue; the sidebar keeps the
  // count across its tables.
  void refreshOfflineBadge();
  // What the signed-in staff member's permissions open; none once nobody
  // is. The sidebar's switcher shows with both modes open. With checkout
  // shut, a checkout entered gives way to tools and the register stays
  // closed, whichever way it is asked for.
  void SetModeAccess(std::optional<ModeAccess> access);
  // The entered mode gives way to `mode`, whose first screen opens at the
  // next frame the gates let through. While the mode choice asks, it
  // decides instead.
  void ReplaceEnteredMode(const AppMode& mode);
  // A sign-in has finished: the sign-in screen asked for by
  // handleSwitchStore or handleSignInAgain goes.
  void EndAskedSignIn();

  Sidebar& sidebar() { return *sidebar_; }
  QuarnTheme& theme() { return theme_; }
  const std::string& activeID() const { return activeID_; }
  const AppMode& modeChosen() const { return modeChosen_; }
  const NavHistory& history() const { return history_; }

 private:
  using Self = std::weak_ptr<AppWindow*>;
  // Hands `apply` to the UI thread, where it runs unless the window is gone
  // by then; from any thread, background tasks included.
  static void deliver(toolkit::WindowHost& host, const Self& self, std::move_only_function<void(AppWindow&)> apply);
  // Blocking work on the window's tasks; a task the pool refuses is logged.
  void inBackground(const std::string& name, std::function<void()> work);
  // The mode the frames keep the sidebar in from now on.
  void keepMode(const AppMode& mode);
  void enterMode(const AppMode& mode);
  bool checkoutDenied() const { return modeAccess_ && !modeAccess_->checkout; }
  toolkit::Dimensions layoutMain(toolkit::Context& ctx);
  // A screen before the main layout, with the alert over its top.
  toolkit::Dimensions layoutGate(toolkit::Context& ctx, toolkit::Widget screen);
  std::shared_ptr<Panel> panel(std::string_view id);
  bool signedIn() const;

  toolkit::WindowHost& host_;
  QuarnTheme& theme_;
  logging::Logger logger_;
  std::shared_ptr<store::Store> store_;
  std::shared_ptr<events::Bus> bus_;
  clock::SystemTime startTime_;
  std::function<void()> onClose_;
  std::optional<SignInParts> signIn_;
  std::function<bool()> cloudHealthy_;
  std::shared_ptr<print::ReceiptSpooler> receiptSpooler_;
  std::shared_ptr<offline_orders::Repo> offlineRepo_;
  std::vector<std::shared_ptr<Banner>> banners_;
  std::vector<Banner*> bannerViews_;
  std::shared_ptr<Banner> alert_;
  std::shared_ptr<ModeChoiceScreen> modeScreen_;
  std::shared_ptr<PairingScreen> pairingScreen_;
  std::shared_ptr<SignInScreen> signInScreen_;

  std::unique_ptr<Sidebar> sidebar_;
  std::mutex mu_;  // guards panels_
  std::map<std::string, std::shared_ptr<Panel>, std::less<>> panels_;
  std::string activeID_;
  NavHistory history_;
  components::Tween pageFX_;
  BannerBand bannerBand_;
  toolkit::Metric lastMetric_{0, 0};
  AppMode modeChosen_;
  bool modeEntryPending_ = false;  // chosen, its first screen not yet open
  bool signInAsked_ = false;  // the sign-in screen, though somebody is signed in
  bool modeSwitchAllowed_;
  std::optional<ModeAccess> modeAccess_;
  std::uint64_t badgeGeneration_ = 0;
  std::atomic<bool> isPaired_;
  std::atomic<bool> focused_{false};

  std::unique_ptr<clock::TaskPool> ownTasks_;
  clock::TaskRunner* tasks_;
  std::unique_ptr<WindowStateWriter> stateWriter_;
  Lifecycle lifecycle_;
  // Work handed to the UI thread checks this first: the window may be gone.
  std::shared_ptr<AppWindow*> self_ = std::make_shared<AppWindow*>(this);
};

}  // namespace qb::shell
