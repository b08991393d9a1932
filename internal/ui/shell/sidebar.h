#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/shell/app_mode.h"
#include "internal/ui/shell/nav_items.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::shell {

// The stage of a program update the sidebar's banner shows; kHidden shows
// none. The values are ordered: the window compares them.
enum class UpdateBannerState : std::uint8_t { kHidden, kAvailable, kDownloading, kReady, kInstalling, kFailed };

// The navigation column. The window writes its display fields and sets its
// callbacks; the sidebar reports every user action through them. Frame
// thread only; it takes no lock.
struct Sidebar {
  using NavClick = std::function<void(const std::string& panelID)>;
  using Action = std::function<void()>;

  static constexpr float kExpandedWidthDp = 272;
  static constexpr float kCollapsedWidthDp = 64;

  std::vector<NavItem> Items;  // the table of the current mode
  int ActiveIndex = 0;         // the highlighted item
  toolkit::Clickable ThemeToggle;
  std::string Version;
  bool IsDark = false;
  bool Connected = false;  // the cloud link reports itself healthy
  toolkit::Clickable ConnInfo;
  NavClick OnNavClick;
  Action OnThemeToggle;
  AppMode Mode;
  toolkit::Clickable ModeSwitcher;
  bool ShowSwitcher = false;
  std::function<void(const AppMode&)> OnModeSwitch;
  std::string UserName;
  std::string StoreName;
  bool IsLoggedIn = false;
  toolkit::Clickable SwitchUser;
  Action OnSwitchUser;
  toolkit::Clickable SwitchStore;
  Action OnSwitchStore;
  toolkit::Clickable ChangeMode;
  Action OnChangeMode;
  bool Collapsed = false;  // the rail instead of the expanded column
  toolkit::Clickable CollapseBtn;
  UpdateBannerState UpdateState = UpdateBannerState::kHidden;
  std::string UpdateVersion;
  std::string UpdateFileSizeHuman;
  double UpdateProgress = 0;  // 0 to 1
  std::string UpdateError;
  bool UpdateInstalling = false;
  toolkit::Clickable UpdateInstallBtn;
  toolkit::Clickable UpdateRetryBtn;
  Action OnUpdateInstall;
  Action OnUpdateRetry;
  bool UpdateReady = false;

  // A fresh table for the mode, the first item highlighted: checkout's on
  // the collapsed rail, the tools table (for any other mode) expanded.
  void SetMode(const AppMode& mode);
  // The count on the first item that opens `panelID`; none matching, no change.
  void SetBadge(std::string_view panelID, int count);
  // Acts on the last frame's clicks, then draws.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
};

// The sidebar in tools mode, expanded, nothing signed in.
std::unique_ptr<Sidebar> NewSidebar(std::string version, Sidebar::NavClick onNavClick, Sidebar::Action onThemeToggle);

}  // namespace qb::shell
