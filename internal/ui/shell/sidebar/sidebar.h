#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/brand/logo.h"
#include "internal/ui/shell/navigation/app_mode.h"
#include "internal/ui/shell/navigation/nav_items.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::toolkit {
class WindowHost;
}

namespace qb::shell {

// The stage of a program update the sidebar's banner shows; kHidden shows
// none. The values are ordered: the window compares them.
enum class UpdateBannerState : std::uint8_t { kHidden, kAvailable, kDownloading, kReady, kInstalling, kFailed };

// What the update card says, worked out each frame from the update fields.
struct UpdateBannerCopy {
  std::string title;
  std::string body;
  toolkit::Color accent{};

  friend bool operator==(const UpdateBannerCopy&, const UpdateBannerCopy&) = default;
};

// The two pictures of the brand the sidebar shows, as PNG data.
struct SidebarImages {
  std::span<const std::uint8_t> logo = brand::LogoPNG();
  std::span<const std::uint8_t> mark = brand::LogoMarkPNG();
};

// The navigation column: expanded, with the logo, the store, the navigation
// list, the account and the update card; or collapsed to a rail of icons.
// The window writes its display fields and sets its callbacks; the sidebar
// reports every user action through them, and a callback that is not set
// changes only the sidebar's own state. Frame thread only; it takes no lock.
struct Sidebar {
  using NavClick = std::function<void(const std::string& panelID)>;
  using Action = std::function<void()>;

  static constexpr float kExpandedWidthDp = 272;
  static constexpr float kCollapsedWidthDp = 64;

  // The images are decoded here, once, into textures of `host`, which
  // outlives the sidebar; one that does not decode is left out.
  explicit Sidebar(toolkit::WindowHost& host, SidebarImages images = {});
  Sidebar(const Sidebar&) = delete;
  Sidebar& operator=(const Sidebar&) = delete;

  std::vector<NavItem> Items;      // the table of the current mode
  int ActiveIndex = 0;             // the highlighted item
  toolkit::Clickable ThemeToggle;  // the expanded row and the rail's button
  std::string Version;
  bool IsDark = false;
  bool Connected = false;       // the cloud link reports itself healthy
  toolkit::Clickable ConnInfo;  // the rail's dot, for its tooltip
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
  bool Collapsed = false;          // the rail instead of the expanded column
  toolkit::Clickable CollapseBtn;  // "Collapse" and the rail's expand button
  toolkit::List NavList;           // the expanded column's navigation
  toolkit::List ColumnList;        // the expanded column, when the window is too short for it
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
  // the collapsed rail, the tools table (for any other mode) expanded. The
  // counts SetBadge gave stay on their screens' items.
  void SetMode(const AppMode& mode);
  // The count on the first item that opens `panelID`, in this table and in
  // every table a later SetMode makes; none matching, no change now.
  void SetBadge(std::string_view panelID, int count);
  // Acts on the clicks of the last frame, in a fixed order, then draws at
  // the sidebar's own width and the height it is given.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);

  // A rule as wide as the most offered, 1 dp high.
  toolkit::Dimensions divider(toolkit::Context& ctx, toolkit::Color color) const;

  // The update card; the expanded column shows it unless the state is hidden.
  UpdateBannerCopy updateBannerCopy() const;
  bool updateBannerHasButton() const;
  toolkit::Dimensions layoutUpdateBanner(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutUpdateProgressBar(toolkit::Context& ctx, toolkit::Color accent) const;
  toolkit::Dimensions layoutUpdateActionButton(toolkit::Context& ctx, const toolkit::Theme& theme,
                                               toolkit::Color accent);

  // The logo's and the mark's pixel sizes; width 0 when they did not decode.
  toolkit::Point logoSize() const { return logo_.Size(); }
  toolkit::Point iconLogoSize() const { return iconLogo_.Size(); }

 private:
  void handleClicks(const toolkit::Context& ctx);
  toolkit::Dimensions layoutExpanded(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCollapsed(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutStoreBlock(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutAccountRow(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutThemeToggle(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCollapseToggle(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutLogoMark(toolkit::Context& ctx) const;
  toolkit::Dimensions layoutConnectionDot(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCollapseIcon(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRailThemeButton(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutSectionLabel(toolkit::Context& ctx, const toolkit::Theme& theme,
                                         std::string_view section) const;
  toolkit::Dimensions navItem(toolkit::Context& ctx, const toolkit::Theme& theme, int index);
  toolkit::Dimensions navItemCollapsed(toolkit::Context& ctx, const toolkit::Theme& theme, int index);

  // Applies the counts SetBadge gave to the current table.
  void applyBadges();

  toolkit::WindowHost& host_;
  brand::Logo logo_;
  brand::Logo iconLogo_;
  std::map<std::string, int, std::less<>> badges_;  // by screen ID
};

// The sidebar in tools mode, expanded, nothing signed in.
std::unique_ptr<Sidebar> NewSidebar(toolkit::WindowHost& host, std::string version, Sidebar::NavClick onNavClick,
                                    Sidebar::Action onThemeToggle, SidebarImages images = {});

// The count an item's badge reads: the number below 100, else "99+".
std::string NavBadgeText(int badge);

// A chevron of three points, pointing left or right, `sizeDp` high and 0.6
// of that across, stroked `strokeDp` wide.
toolkit::Dimensions chevron(toolkit::Context& ctx, bool left, float sizeDp, float strokeDp, toolkit::Color color);

}  // namespace qb::shell
