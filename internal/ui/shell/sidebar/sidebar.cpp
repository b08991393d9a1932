/*
 * Drives the navigation column: its mode, badges, clicks and outer frame. Layout first turns
 * clicks into state changes and callbacks, then draws the collapsed or the expanded form from the
 * resulting state, so a click shows in the same frame. Badge counts live in badges_ apart from the
 * item table, because a mode change replaces that table. SetMode and SetBadge both end in
 * applyBadges, which copies the counts back onto the items.
 */
#include "internal/ui/shell/sidebar/sidebar.h"

#include <algorithm>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::shell {

Sidebar::Sidebar(toolkit::WindowHost& host, SidebarImages images)
    : host_(host), logo_(host, images.logo), iconLogo_(host, images.mark) {
  NavList.SetAxis(toolkit::Axis::kVertical);
  ColumnList.SetAxis(toolkit::Axis::kVertical);
}

void Sidebar::SetMode(const AppMode& mode) {
  Mode = mode;
  const bool checkout = mode == kCheckoutMode;
  Items = checkout ? checkoutNavItems() : toolsNavItems();
  Collapsed = checkout;
  ActiveIndex = 0;
  applyBadges();
}

void Sidebar::SetBadge(std::string_view panelID, int count) {
  // Kept even when the current table has no such item: a count for "orders" given in tools mode
  // appears once the checkout table is in.
  badges_.insert_or_assign(std::string(panelID), count);
  applyBadges();
}

void Sidebar::applyBadges() {
  for (const auto& [panelID, count] : badges_) {
    auto item = std::ranges::find(Items, panelID, &NavItem::PanelID);
    // A panel missing from this mode's table is skipped, and its count stays stored.
    if (item != Items.end()) item->Badge = count;
  }
}

void Sidebar::handleClicks(const toolkit::Context& ctx) {
  // A callback may change the table, so the bound is read on every turn.
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (!Items[i].Click.Clicked(ctx)) continue;
    ActiveIndex = static_cast<int>(i);
    if (OnNavClick) OnNavClick(Items[i].PanelID);
  }
  if (ThemeToggle.Clicked(ctx)) {
    // Flipped before the callback, so a handler that reads IsDark gets the new theme.
    IsDark = !IsDark;
    if (OnThemeToggle) OnThemeToggle();
  }
  if (ModeSwitcher.Clicked(ctx)) {
    // Whatever is not tools goes to tools, so an unknown mode also ends up on a known one.
    const AppMode next(Mode == kToolsMode ? kCheckoutMode : kToolsMode);
    SetMode(next);
    if (OnModeSwitch) OnModeSwitch(next);
    // After SetMode the front item belongs to the new table: "checkout" or "dashboard". Opening it
    // keeps the screen in step with ActiveIndex, which is 0 again.
    if (OnNavClick && !Items.empty()) OnNavClick(Items.front().PanelID);
  }
  if (SwitchUser.Clicked(ctx) && OnSwitchUser) OnSwitchUser();
  if (SwitchStore.Clicked(ctx) && OnSwitchStore) OnSwitchStore();
  if (ChangeMode.Clicked(ctx) && OnChangeMode) OnChangeMode();
  // A click counts only while an update is ready and no install is under way, so a second click
  // cannot start another.
  if (UpdateInstallBtn.Clicked(ctx) && !UpdateInstalling && UpdateState == UpdateBannerState::kReady &&
      OnUpdateInstall) {
    OnUpdateInstall();
  }
  if (UpdateRetryBtn.Clicked(ctx) && UpdateState == UpdateBannerState::kFailed && OnUpdateRetry) OnUpdateRetry();
  if (CollapseBtn.Clicked(ctx)) Collapsed = !Collapsed;
}

toolkit::Dimensions Sidebar::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  handleClicks(ctx);
  const int width = ctx.Dp(Collapsed ? kCollapsedWidthDp : kExpandedWidthDp);
  const int height = ctx.constraints.max.y;
  // Painted first so that the content lies on top of it, over the full height even when the items
  // need less.
  toolkit::Fill(ctx, {0, 0, width, height}, components::PaletteFor(theme).SidebarBg);
  // The height is fixed to the column's, while the content may be narrower than the width.
  const toolkit::Constraints own{{0, height}, {width, height}};
  const toolkit::Dimensions drawn = toolkit::Place(ctx, own, {}, [&](toolkit::Context& c) {
    return Collapsed ? layoutCollapsed(c, theme) : layoutExpanded(c, theme);
  });
  return {{width, std::max(drawn.size.y, ctx.constraints.min.y)}};
}

toolkit::Dimensions Sidebar::divider(toolkit::Context& ctx, toolkit::Color color) const {
  const toolkit::Point size{ctx.constraints.max.x, ctx.Dp(1)};
  toolkit::Fill(ctx, toolkit::Rect::FromSize({}, size), color);
  return {size};
}

std::unique_ptr<Sidebar> NewSidebar(toolkit::WindowHost& host, std::string version, Sidebar::NavClick onNavClick,
                                    Sidebar::Action onThemeToggle, SidebarImages images) {
  auto sidebar = std::make_unique<Sidebar>(host, images);
  // Runs before the callbacks are set; it calls none of them, so building a sidebar navigates
  // nowhere.
  sidebar->SetMode(AppMode(kToolsMode));
  sidebar->Version = std::move(version);
  sidebar->OnNavClick = std::move(onNavClick);
  sidebar->OnThemeToggle = std::move(onThemeToggle);
  return sidebar;
}

// Keeps the text to three characters for counts from 0 up: 99 gives "99" and 100 gives "99+".
std::string NavBadgeText(int badge) { return badge < 100 ? std::to_string(badge) : "99+"; }

toolkit::Dimensions chevron(toolkit::Context& ctx, bool left, float sizeDp, float strokeDp, toolkit::Color color) {
  const float s = static_cast<float>(ctx.Dp(sizeDp));
  const float w = static_cast<float>(ctx.Dp(strokeDp));
  // The points sit half a stroke inside the box so that the line's thickness stays within it. With
  // s = 20 and w = 2 the tip is at 11, and the left chevron runs (11, 1), (1, 10), (11, 19).
  const float tip = 0.6f * s - w / 2;
  const toolkit::PointF leftward[] = {{tip, w / 2}, {w / 2, s / 2}, {tip, s - w / 2}};
  const toolkit::PointF rightward[] = {{w / 2, w / 2}, {tip, s / 2}, {w / 2, s - w / 2}};
  toolkit::StrokePath(ctx, left ? leftward : rightward, w, color);
  // The width is 0.6 of the height, rounded to the nearest pixel by the added half: 12 by 20 for s
  // = 20.
  return {{static_cast<int>(0.6f * s + 0.5f), static_cast<int>(s)}};
}

}  // namespace qb::shell
