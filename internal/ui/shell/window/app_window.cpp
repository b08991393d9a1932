/*
 * Builds the window from its parts, connects the sidebar and the host's configuration events to
 * it, and takes it apart in a fixed order. Work crosses threads in two directions: inBackground
 * sends blocking work to the task runner, and deliver brings results and effects back to the UI
 * thread through the host's queue.
 */
#include "internal/ui/shell/window/app_window.h"

#include "internal/modules/telemetry/safe_go.h"
#include "internal/store/store.h"

namespace qb::shell {
namespace {

// Enough for the window's own few tasks and each screen's loads.
constexpr std::size_t kTaskWorkers = 2;
constexpr std::size_t kTaskQueue = 64;

}  // namespace

// Members are initialised in the order the class declares them, and later ones read earlier ones:
// signIn_ has to be in place before activeID_ and modeSwitchAllowed_, and store_, logger_ and
// tasks_ before stateWriter_.
AppWindow::AppWindow(AppWindowParts parts)
    : host_(*parts.host),
      theme_(*parts.theme),
      logger_(std::move(parts.logger)),
      store_(std::move(parts.store)),
      bus_(std::move(parts.bus)),
      startTime_(parts.startTime),
      onClose_(std::move(parts.onClose)),
      signIn_(std::move(parts.signIn)),
      cloudHealthy_(std::move(parts.cloudHealthy)),
      receiptSpooler_(std::move(parts.receiptSpooler)),
      offlineRepo_(std::move(parts.offlineRepo)),
      banners_(std::move(parts.banners)),
      alert_(std::move(parts.alert)),
      modeScreen_(std::move(parts.modeScreen)),
      pairingScreen_(std::move(parts.pairingScreen)),
      signInScreen_(std::move(parts.signInScreen)),
      sidebar_(NewSidebar(
          host_, parts.version, [this](const std::string& id) { switchPanel(id); }, [this] { toggleTheme(); })),
      activeID_(signIn_ ? "" : "dashboard"),
      modeSwitchAllowed_(!signIn_),
      isPaired_(parts.paired),
      ownTasks_(parts.tasks != nullptr ? nullptr : std::make_unique<clock::TaskPool>(kTaskWorkers, kTaskQueue)),
      tasks_(parts.tasks != nullptr ? parts.tasks : ownTasks_.get()),
      stateWriter_(std::make_unique<WindowStateWriter>(SettingsRows(*store_), *parts.clock, *tasks_, logger_,
                                                       parts.restored.storedMaximized)),
      lifecycle_(std::move(parts.services)) {
  for (const auto& banner : banners_) bannerViews_.push_back(banner.get());
  sidebar_->OnModeSwitch = [this](const AppMode& mode) { handleModeSwitch(mode); };
  sidebar_->OnSwitchUser = [this] { handleSwitchUser(); };
  sidebar_->OnSwitchStore = [this] { handleSwitchStore(); };
  sidebar_->OnChangeMode = [this] { handleChangeMode(); };
  // The stored choice wins over the configured one the theme was made with.
  if (parts.restored.theme) theme_.applyMode(*parts.restored.theme);
  // Read after the restored theme is applied, so that the sidebar agrees with what is drawn.
  sidebar_->IsDark = theme_.Mode == kDarkMode;
  host_.OnConfig([this](const toolkit::WindowConfig& config) {
    focused_ = config.focused;
    stateWriter_->Observe(config, lastMetric_.pxPerDp);
  });
  refreshOfflineBadge();
}

AppWindow::~AppWindow() {
  // The handler captures this and uses the writer, so it has to go before the writer is reset.
  host_.OnConfig({});
  // Its timer hands writes to the pool, which goes next.
  stateWriter_.reset();
  if (ownTasks_) ownTasks_->Stop();
}

// Holds the window only weakly and looks it up when the effect runs, not when it is posted. The
// lock gives a pointer to a window pointer, hence the double dereference.
void AppWindow::deliver(toolkit::WindowHost& host, const Self& self, std::move_only_function<void(AppWindow&)> apply) {
  (void)host.Queue().Submit([self, apply = std::move(apply)]() mutable {
    if (auto window = self.lock()) apply(**window);
  });
}

void AppWindow::inBackground(const std::string& name, std::function<void()> work) {
  // Refused work is dropped after the warning; it is neither retried nor run on the calling
  // thread.
  if (auto started = telemetry::SafeGo(*tasks_, logger_, name, std::move(work)); !started) {
    logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
  }
}

void AppWindow::PostEffect(std::move_only_function<void(AppWindow&)> effect) {
  deliver(host_, self_, std::move(effect));
}

void AppWindow::SetPaired(bool paired) {
  isPaired_ = paired;
  host_.RequestRedraw();
}

void AppWindow::Show() { host_.Show(); }

void AppWindow::RequestAttention() {
  if (focused_) return;
  host_.Show();
  host_.Raise();
  host_.Flash();
  host_.RequestRedraw();
}

void AppWindow::SetModeAccess(std::optional<ModeAccess> access) {
  modeAccess_ = access;
  // No access at all hides the switcher just as a single open mode does, for example tools without
  // checkout.
  modeSwitchAllowed_ = access && access->checkout && access->tools;
  sidebar_->ShowSwitcher = modeSwitchAllowed_;
  host_.RequestRedraw();
}

}  // namespace qb::shell
