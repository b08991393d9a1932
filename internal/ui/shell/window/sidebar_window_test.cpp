#include <gtest/gtest.h>

#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/app_window_fixture.h"

namespace qb::shell {
namespace {

class SidebarWindowTest : public testing::AppWindowTest {
 protected:
  void Click(const toolkit::Clickable& click) {
    for (const toolkit::RecordedArea& area : driver_->Record().areas) {
      if (area.owner != &click) continue;
      driver_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
      Frame();
      return;
    }
    FAIL() << "the clickable drew no area";
  }
};

// The mode link enters the other mode: once its frame has run, and on every
// frame after, the window stays in the new mode's first screen.
TEST_F(SidebarWindowTest, TheModeLinkLeavesTheWindowInTheNewModesFirstScreen) {
  AppWindow& window = Make();
  driver_->SetSize({1000, 1100});  // tall enough for the whole expanded column, foot and all
  Register("dashboard");
  Register("checkout");
  SignInStaff();
  window.SetModeAccess(ModeAccess{.checkout = true, .tools = true});
  Choose("tools");
  ASSERT_EQ(window.activeID(), "dashboard");
  Sidebar& sidebar = window.sidebar();
  sidebar.IsLoggedIn = true;
  Frame();

  Click(sidebar.ModeSwitcher);
  EXPECT_EQ(window.activeID(), "checkout");
  Frame();
  EXPECT_EQ(window.activeID(), "checkout");
  EXPECT_EQ(window.modeChosen(), "checkout");
  EXPECT_EQ(sidebar.Mode, "checkout");
  EXPECT_TRUE(sidebar.Collapsed);

  Click(sidebar.CollapseBtn);
  ASSERT_FALSE(sidebar.Collapsed);
  Click(sidebar.ModeSwitcher);
  Frame();
  EXPECT_EQ(window.activeID(), "dashboard");
  EXPECT_EQ(window.modeChosen(), "tools");
  EXPECT_EQ(sidebar.Mode, "tools");
  EXPECT_EQ(sidebar.ActiveIndex, 0);
}

}  // namespace
}  // namespace qb::shell
