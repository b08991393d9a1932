#include "internal/modules/auth/preferences/user_prefs_repo.h"
#include "internal/modules/auth/service.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/offline_badge.h"
#include "internal/ui/shell/window/receipt_reprint.h"

namespace qb::shell {

void AppWindow::handleSwitchUser() {
  if (!signIn_) return;
  std::shared_ptr<auth::Service> service = signIn_->service ? signIn_->service() : nullptr;
  if (!service) return;
  // A backend call: the logged-out event it ends with resets the shell.
  inBackground("shell.signOut", [service] { service->SignOut(Context::Background()); });
}

void AppWindow::handleSwitchStore() {
  if (!signInScreen_ || !signIn_) return;
  signInAsked_ = true;
  signInScreen_->ShowStoreSelector();
  host_.RequestRedraw();
}

void AppWindow::handleSignInAgain() {
  if (!signInScreen_ || !signIn_) return;
  signInAsked_ = true;
  signInScreen_->Reset();
  host_.RequestRedraw();
}

void AppWindow::EndAskedSignIn() {
  signInAsked_ = false;
  host_.RequestRedraw();
}

void AppWindow::handleChangeMode() {
  modeChosen_.clear();
  if (modeScreen_) modeScreen_->Reset();
  host_.RequestRedraw();
}

void AppWindow::keepMode(const AppMode& mode) {
  modeChosen_ = mode;
  host_.RequestRedraw();
}

void AppWindow::ReplaceEnteredMode(const AppMode& mode) {
  if (modeScreen_ && modeChosen_.empty()) return;
  keepMode(mode);
  modeEntryPending_ = true;
}

void AppWindow::handleModeSwitch(const AppMode& mode) {
  // The sidebar's link has put the sidebar in the mode and opens its first
  // screen; entering it makes the pairing and sign-in gates apply to it and
  // the next frame keep it.
  keepMode(mode);
  refreshOfflineBadge();
  if (!signIn_ || !signIn_->userPrefs || !signIn_->state->IsAuthenticated()) return;
  const std::optional<auth::UserInfo> user = signIn_->state->User();
  if (!user) return;
  inBackground("shell.recordMode", [prefs = signIn_->userPrefs, key = user->PreferenceKey(), mode] {
    (void)prefs->SetLastMode(Context::Background(), key, mode);
  });
}

void AppWindow::handleReprintLastReceipt() {
  if (!receiptSpooler_) return;
  inBackground("shell.reprintLastReceipt",
               [spooler = receiptSpooler_, logger = logger_] { ReprintLastReceipt(*spooler, logger); });
}

void AppWindow::refreshOfflineBadge() {
  if (!offlineRepo_) return;
  // Only the latest count lands: an older one finishing late is dropped.
  const std::uint64_t generation = ++badgeGeneration_;
  inBackground("shell.offlineBadge", [repo = offlineRepo_, &host = host_, self = Self(self_), generation] {
    const std::int64_t count = OfflineBadgeCount(*repo);
    deliver(host, self, [generation, count](AppWindow& window) {
      if (generation != window.badgeGeneration_) return;
      window.sidebar_->SetBadge(kOfflineOrdersScreen.ID, static_cast<int>(count));
      window.host_.RequestRedraw();
    });
  });
}

}  // namespace qb::shell
