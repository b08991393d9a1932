/*
 * Tests the sidebar's navigation: what NewSidebar starts with, how SetMode swaps the item table,
 * where SetBadge puts its count, and what a click on an item does. The first three look at the
 * Sidebar's fields without drawing. The click test draws frames over the headless driver, finds an
 * item's recorded area and clicks its middle, which takes effect in the next frame.
 */
#include "internal/ui/shell/sidebar.h"

#include <gtest/gtest.h>

#include <vector>

#include "internal/ui/toolkit/testing/headless.h"

namespace qb::shell {
namespace {

// Reduces a table to its ids in order, so two tables compare equal whatever their badges or click
// state.
std::vector<std::string> PanelIDs(const std::vector<NavItem>& items) {
  std::vector<std::string> ids;
  for (const NavItem& item : items) ids.push_back(item.PanelID);
  return ids;
}

TEST(SidebarTest, StartsInToolsModeExpandedWithTheCallbacks) {
  std::vector<std::string> opened;
  int toggles = 0;
  std::unique_ptr<Sidebar> s = NewSidebar(
      "v1.4.6 (34c1c96)", [&](const std::string& id) { opened.push_back(id); }, [&] { ++toggles; });
  EXPECT_EQ(s->Mode, "tools");
  EXPECT_EQ(PanelIDs(s->Items), PanelIDs(toolsNavItems()));
  EXPECT_EQ(s->ActiveIndex, 0);
  EXPECT_FALSE(s->Collapsed);
  EXPECT_EQ(s->Version, "v1.4.6 (34c1c96)");
  EXPECT_FALSE(s->IsLoggedIn);
  EXPECT_FALSE(s->IsDark);
  EXPECT_EQ(s->UpdateState, UpdateBannerState::kHidden);
  s->OnNavClick("printers");
  s->OnThemeToggle();
  EXPECT_EQ(opened, std::vector<std::string>{"printers"});
  EXPECT_EQ(toggles, 1);
}

TEST(SidebarTest, SetModeReplacesTheTableAndStartsItOver) {
  // The mode is matched exactly: "Checkout" and "" get the tools table, though Mode keeps the
  // string as given.
  struct Case {
    const char* mode;
    bool checkout;
  } cases[] = {{"checkout", true}, {"tools", false}, {"Checkout", false}, {"", false}};
  for (const Case& c : cases) {
    // Starting from both modes also covers setting the mode that is already current, which must
    // reset just the same.
    for (const char* from : {"checkout", "tools"}) {
      SCOPED_TRACE(::testing::Message() << from << " -> " << c.mode);
      std::unique_ptr<Sidebar> s = NewSidebar("", {}, {});
      s->SetMode(from);
      s->ActiveIndex = 3;
      // Flipped away from what the first SetMode left, so the value checked below must come from
      // the second; the index of 3 and the badges of 5 serve the same end.
      s->Collapsed = !s->Collapsed;
      for (NavItem& item : s->Items) item.Badge = 5;
      s->SetMode(c.mode);
      EXPECT_EQ(s->Mode, c.mode);
      EXPECT_EQ(PanelIDs(s->Items), PanelIDs(c.checkout ? checkoutNavItems() : toolsNavItems()));
      EXPECT_EQ(s->Collapsed, c.checkout);
      EXPECT_EQ(s->ActiveIndex, 0);
      for (const NavItem& item : s->Items) EXPECT_EQ(item.Badge, 0) << item.PanelID;
    }
  }
}

TEST(SidebarTest, SetBadgeCountsOnTheFirstItemOfThatScreen) {
  Sidebar s;
  s.Items = std::vector<NavItem>(3);
  s.Items[0].PanelID = "orders";
  s.Items[1].PanelID = "incoming_orders";
  s.Items[2].PanelID = "incoming_orders";
  s.SetBadge("incoming_orders", 4);
  // No item has this id, so the call must change nothing.
  s.SetBadge("offline_orders", 9);
  EXPECT_EQ(s.Items[0].Badge, 0);
  EXPECT_EQ(s.Items[1].Badge, 4);
  EXPECT_EQ(s.Items[2].Badge, 0);
  s.SetBadge("incoming_orders", 0);
  EXPECT_EQ(s.Items[1].Badge, 0);
}

TEST(SidebarTest, AClickedLabelHighlightsItsItemAndOpensItsScreen) {
  auto driver = toolkit::testing::Headless::New({.sizeDp = {800, 700}});
  std::vector<std::string> opened;
  std::unique_ptr<Sidebar> s = NewSidebar("", [&](const std::string& id) { opened.push_back(id); }, {});
  toolkit::Dimensions drawn{};
  auto frame = [&] {
    auto f = driver->Frame([&](toolkit::Context& ctx) { drawn = s->Layout(ctx, driver->theme()); });
    ASSERT_TRUE(f) << f.error().Message();
  };
  auto click = [&](int index) {
    // Looked up on each click, because SetMode replaces the items and with them the addresses that
    // identify their areas.
    const toolkit::Tag owner = &s->Items[index].Click;
    for (const toolkit::RecordedArea& area : driver->Record().areas) {
      if (area.owner == owner) return driver->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
    }
    // Reached when no recorded area belongs to the item, so a click that went nowhere does not
    // pass silently.
    ADD_FAILURE() << "item " << index << " has no area";
  };

  frame();
  EXPECT_EQ(drawn.size.x, 272);
  EXPECT_EQ(drawn.size.y, driver->SizePx().y);
  click(3);
  frame();
  EXPECT_EQ(opened, std::vector<std::string>{"print_label"});
  EXPECT_EQ(s->ActiveIndex, 3);
  // A frame without a new click must not open the screen again.
  frame();
  EXPECT_EQ(opened.size(), 1u) << "a click acts once";

  // Without a callback the highlight still moves.
  s->SetMode("checkout");
  s->OnNavClick = nullptr;
  frame();
  // SetMode collapsed the sidebar, hence the narrow width, and put the index back to 0, so the 5
  // below comes from the click.
  EXPECT_EQ(drawn.size.x, 64);
  click(5);
  frame();
  EXPECT_EQ(s->ActiveIndex, 5);
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace qb::shell
