/*
 * Holds the navigation column's state changes and a plain drawing of it. SetMode swaps the item
 * table, SetBadge writes into the current table, and Layout handles clicks before drawing one row
 * per item. NewSidebar puts a new sidebar in tools mode before handing it out, so it has items
 * from the first frame.
 */
#include "internal/ui/shell/sidebar.h"

#include <algorithm>

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/label.h"
#include "internal/ui/toolkit/layout.h"

namespace qb::shell {

void Sidebar::SetMode(const AppMode& mode) {
  Mode = mode;
  const bool checkout = mode == kCheckoutMode;
  // The fresh table starts with zero badges, so counts set on the old one do not carry over.
  Items = checkout ? checkoutNavItems() : toolsNavItems();
  Collapsed = checkout;
  ActiveIndex = 0;
}

void Sidebar::SetBadge(std::string_view panelID, int count) {
  auto item = std::ranges::find(Items, panelID, &NavItem::PanelID);
  if (item != Items.end()) item->Badge = count;
}

// A stand-in for the sidebar's full drawing: the items' labels in a plain column.
toolkit::Dimensions Sidebar::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (!Items[i].Click.Clicked(ctx)) continue;
    // Set before the callback, which therefore already sees the new highlight.
    ActiveIndex = static_cast<int>(i);
    if (OnNavClick) OnNavClick(Items[i].PanelID);
  }

  const int width = ctx.Dp(Collapsed ? kCollapsedWidthDp : kExpandedWidthDp);
  const toolkit::LabelStyle style{.stack = toolkit::FontStack::kBody,
                                  .color = components::PaletteFor(theme).TextPrimary};
  int y = 0;
  for (NavItem& item : Items) {
    // Every row has the full width and at most the height still free: with 600 in all and 580
    // used, 20. The clamp keeps the maximum from going negative once the rows overrun the column.
    const toolkit::Constraints row{{width, 0}, {width, std::max(ctx.constraints.max.y - y, 0)}};
    y += toolkit::Place(ctx, row, {0, y}, [&](toolkit::Context& c) {
           return components::PointerClickable(
               c, item.Click,
               [&](toolkit::Context& lc) {
                 return toolkit::Inset{.left = 16}.Layout(lc, [&](toolkit::Context& ic) {
                   return toolkit::Align(ic, toolkit::Direction::kW, [&](toolkit::Context& tc) {
                     return toolkit::LayoutLabel(tc, theme, style, item.Label);
                   });
                 });
               },
               item.Label);
         }).size.y;
  }
  // Reports the height the rows took, raised to the minimum the parent asked for.
  return {{width, std::max(y, ctx.constraints.min.y)}};
}

std::unique_ptr<Sidebar> NewSidebar(std::string version, Sidebar::NavClick onNavClick, Sidebar::Action onThemeToggle) {
  auto sidebar = std::make_unique<Sidebar>();
  sidebar->SetMode(AppMode(kToolsMode));
  sidebar->Version = std::move(version);
  sidebar->OnNavClick = std::move(onNavClick);
  sidebar->OnThemeToggle = std::move(onThemeToggle);
  return sidebar;
}

}  // namespace qb::shell
