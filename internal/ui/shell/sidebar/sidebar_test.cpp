/*
 * Drives the sidebar without a window and checks its public state, the callbacks it made and the
 * items it drew. Tests built on SidebarHarness set fields on its sidebar and draw a frame; where
 * input matters they then click, hover or turn the wheel, and clicks are checked after a further
 * frame. Expected rectangles are mostly built with h.Dp, each block measured from its neighbour,
 * so one wrong margin shifts the checks that follow it. The last two tests call chevron and
 * divider directly on a headless host.
 */
#include "internal/ui/shell/sidebar/sidebar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/testing/sidebar_harness.h"

namespace qb::shell {
namespace {

using ::testing::ElementsAre;
using testing::SidebarHarness;
using toolkit::DrawnItem;
using toolkit::Rect;

// Reduces a table to its IDs, so that tables compare by content and order, with badges and click
// state left out.
std::vector<std::string> PanelIDs(const std::vector<NavItem>& items) {
  std::vector<std::string> ids;
  for (const NavItem& item : items) ids.push_back(item.PanelID);
  return ids;
}

TEST(SidebarTest, StartsInToolsModeExpandedWithItsImagesAndTheCallbacks) {
  auto host = toolkit::testing::Headless::New({});
  std::vector<std::string> opened;
  int toggles = 0;
  // The callbacks write to locals declared before the sidebar, which therefore outlive it.
  std::unique_ptr<Sidebar> s = NewSidebar(
      *host, "v1.4.6 (34c1c96)", [&](const std::string& id) { opened.push_back(id); }, [&] { ++toggles; });
  EXPECT_EQ(s->Mode, "tools");
  EXPECT_EQ(PanelIDs(s->Items), PanelIDs(toolsNavItems()));
  EXPECT_EQ(s->ActiveIndex, 0);
  EXPECT_FALSE(s->Collapsed);
  EXPECT_EQ(s->Version, "v1.4.6 (34c1c96)");
  EXPECT_FALSE(s->IsLoggedIn);
  EXPECT_FALSE(s->IsDark);
  EXPECT_EQ(s->UpdateState, UpdateBannerState::kHidden);
  // These are the pixel sizes of the decoded images; the logo's 269 / 669 ratio returns in the
  // test of the expanded column.
  EXPECT_EQ(s->logoSize(), (toolkit::Point{669, 269}));
  EXPECT_EQ(s->iconLogoSize(), (toolkit::Point{180, 180}));
  // Called directly with no frame drawn, so this checks only that both arguments reached the right
  // members.
  s->OnNavClick("printers");
  s->OnThemeToggle();
  EXPECT_EQ(opened, std::vector<std::string>{"printers"});
  EXPECT_EQ(toggles, 1);
}

TEST(SidebarTest, SetModeReplacesTheTableAndStartsItOver) {
  auto host = toolkit::testing::Headless::New({});
  // The match is exact: "Checkout" and the empty text are kept as the Mode, yet they get the tools
  // table and an expanded sidebar.
  struct Case {
    const char* mode;
    bool checkout;
  } cases[] = {{"checkout", true}, {"tools", false}, {"Checkout", false}, {"", false}};
  for (const Case& c : cases) {
    // One of the two starting modes can equal the target, so switching to the present mode must
    // reset everything too.
    for (const char* from : {"checkout", "tools"}) {
      SCOPED_TRACE(::testing::Message() << from << " -> " << c.mode);
      std::unique_ptr<Sidebar> s = NewSidebar(*host, "", {}, {});
      s->SetMode(from);
      s->ActiveIndex = 3;
      // Flipped from whatever `from` set. For checkout to checkout it goes true, then false here,
      // and SetMode must bring it back to true.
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

// Every clickable of the expanded column clicked before one frame: each
// acts once, in the fixed order, and the later of two items keeps the
// highlight.
TEST(SidebarTest, TheClicksOfAFrameActInTheirOrder) {
  // Tall enough that the whole column is in view, foot included, and each button can be clicked.
  SidebarHarness h({.sizeDp = {800, 1200}});
  Sidebar& s = h.sidebar();
  h.RecordCallbacks();
  s.IsLoggedIn = true;
  s.StoreName = "Main";
  s.UpdateState = UpdateBannerState::kReady;
  // A first frame lays the clickables out, so that the clicks have areas to land in.
  h.Frame();
  // Clicked in another order than the one expected below, to show that the order of handling is
  // fixed and not that of arrival. Item 4 is clicked before item 1 but handled after it, which
  // leaves 4 active.
  for (const toolkit::Clickable* click : {&s.ChangeMode, &s.UpdateInstallBtn, &s.SwitchStore, &s.SwitchUser,
                                          &s.ThemeToggle, &s.Items[4].Click, &s.Items[1].Click, &s.CollapseBtn}) {
    h.Click(click);
  }
  h.Frame();
  // Eight clicks make seven calls: the collapse button reports nothing and shows only in
  // Collapsed.
  EXPECT_THAT(h.calls(),
              ElementsAre("nav duties", "nav print_shipping", "theme", "sign out", "store", "change mode", "install"));
  EXPECT_EQ(s.ActiveIndex, 4);
  EXPECT_TRUE(s.IsDark);
  EXPECT_TRUE(s.Collapsed);
  h.Frame();
  EXPECT_EQ(h.calls().size(), 7u) << "each click acts once";
}

// Without callbacks the clicks change the sidebar's own state and nothing
// else; the theme toggle flips its dot and its texts while the palette
// stays the theme's.
TEST(SidebarTest, ClicksWithoutCallbacksChangeOnlyTheSidebarsOwnState) {
  SidebarHarness h;
  Sidebar& s = h.sidebar();
  s.IsLoggedIn = true;
  s.ShowSwitcher = true;
  s.UpdateState = UpdateBannerState::kReady;
  h.Frame();
  // The expanded toggle names the present mode, unlike the rail's tooltip, which names the other
  // one.
  EXPECT_TRUE(h.Shows("Light Mode"));
  for (const toolkit::Clickable* click :
       {&s.Items[2].Click, &s.ThemeToggle, &s.SwitchUser, &s.SwitchStore, &s.ChangeMode, &s.UpdateInstallBtn}) {
    h.Click(click);
  }
  h.Frame();
  EXPECT_EQ(s.ActiveIndex, 2);
  EXPECT_TRUE(s.IsDark);
  // The install click only calls out; the banner's state is not the sidebar's to change.
  EXPECT_EQ(s.UpdateState, UpdateBannerState::kReady);
  EXPECT_TRUE(h.Shows("Dark Mode"));
  const Rect toggle = h.AreaOf(&s.ThemeToggle);
  // The button can hold other rounded fills, such as a hover shade, so one fill in the dark dot's
  // colour is enough.
  const auto dots = h.Inside(toggle, DrawnItem::Kind::kRoundedFill);
  EXPECT_TRUE(std::ranges::any_of(dots, [](const DrawnItem& d) { return d.color == toolkit::Rgb(0x818CF8); }));
  // The column's background is the first item drawn.
  EXPECT_EQ(h.record().items.front().color, components::kLightPalette.SidebarBg) << "the palette is the theme's";

  // Left until after the checks above, because switching the mode resets ActiveIndex, replaces the
  // table and collapses the column.
  h.Click(&s.ModeSwitcher);
  h.Frame();
  EXPECT_EQ(s.Mode, "checkout");
  EXPECT_TRUE(s.Collapsed);
  // The rail's expand button is the same clickable as the column's collapse button, so one more
  // click opens the sidebar again.
  h.Click(&s.CollapseBtn);
  h.Frame();
  EXPECT_FALSE(s.Collapsed);
}

// The link switches the sidebar itself, reports the new mode, then opens
// the new table's first screen: from tools, from checkout, and from a mode
// of any other value, which counts as not tools.
TEST(SidebarTest, TheModeLinkSwitchesTheSidebarAndOpensTheFirstScreen) {
  struct Case {
    const char* from;
    const char* link;
    const char* to;
    const char* first;
  };
  for (const Case& c :
       {Case{"tools", "Checkout", "checkout", "checkout"}, Case{"checkout", "Tools", "tools", "dashboard"},
        Case{"Tools", "Checkout", "tools", "dashboard"}}) {
    SCOPED_TRACE(c.from);
    SidebarHarness h;
    Sidebar& s = h.sidebar();
    h.RecordCallbacks();
    s.SetMode(c.from);
    // Checkout mode starts collapsed, and the rail has no mode link, so the column is opened by
    // hand.
    s.Collapsed = false;
    s.IsLoggedIn = true;
    s.ShowSwitcher = true;
    // Any index but 0 will do, so that the 0 expected later shows a reset.
    s.ActiveIndex = 2;
    h.Frame();
    ASSERT_TRUE(h.Shows(c.link));
    h.Click(&s.ModeSwitcher);
    h.Frame();
    EXPECT_EQ(s.Mode, c.to);
    EXPECT_EQ(s.Collapsed, std::string_view(c.to) == "checkout");
    EXPECT_EQ(s.ActiveIndex, 0);
    EXPECT_THAT(h.calls(), ElementsAre(std::string("mode ") + c.to, std::string("nav ") + c.first));
  }
}

TEST(SidebarTest, TheModeLinkShowsOnlyToSignedInStaffWhoMaySwitch) {
  struct Case {
    bool signedIn;
    bool switcher;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.signedIn << c.switcher);
    SidebarHarness h;
    Sidebar& s = h.sidebar();
    s.IsLoggedIn = c.signedIn;
    s.ShowSwitcher = c.switcher;
    s.UserName = "Ann O.";
    s.StoreName = "Main";
    h.Frame();
    // The link needs both flags; the sign-out and store buttons and the user's name follow
    // signedIn alone.
    EXPECT_EQ(h.Drew(&s.ModeSwitcher), c.signedIn && c.switcher);
    EXPECT_EQ(h.Drew(&s.SwitchUser), c.signedIn);
    EXPECT_EQ(h.Drew(&s.SwitchStore), c.signedIn);
    EXPECT_EQ(h.Shows("Ann O."), c.signedIn);
    // These three depend on neither flag and must show in all four cases.
    EXPECT_TRUE(h.Drew(&s.ChangeMode));
    EXPECT_TRUE(h.Drew(&s.ThemeToggle));
    EXPECT_TRUE(h.Shows("1.4.6 (34c1c96)"));
  }
}

// The header and the foot of the expanded column, at both densities: the
// blocks keep their margins in whole pixels.
TEST(SidebarTest, TheExpandedColumnsBlocksKeepTheirMargins) {
  for (float density : {1.0f, 2.0f}) {
    SCOPED_TRACE(density);
    SidebarHarness h({.density = density});
    Sidebar& s = h.sidebar();
    s.IsLoggedIn = true;
    s.ShowSwitcher = true;
    s.StoreName = "Main";
    s.UserName = "Ann O.";
    const toolkit::Dimensions drawn = h.Frame();
    const int width = h.Dp(272), height = h.driver().SizePx().y;
    // The column takes the window's full height, however little its blocks need.
    EXPECT_EQ(drawn.size, (toolkit::Point{width, height}));
    const DrawnItem& fill = h.record().items.front();
    EXPECT_EQ(fill.rect, (Rect{0, 0, width, height}));
    EXPECT_EQ(fill.color, components::kLightPalette.SidebarBg);

    // Header: the logo 112 dp wide at the top-left margins; the rule 12 dp
    // under it, 20 dp in from both sides.
    const auto images = h.Inside({0, 0, width, h.Dp(100)}, DrawnItem::Kind::kImage);
    // An ASSERT, since images[0] is read next.
    ASSERT_EQ(images.size(), 1u);
    // Multiplied before dividing, in integers: 112 * 269 / 669 is 45 px at density 1, and 224 *
    // 269 / 669 is 90 px at density 2.
    const int logoHeight = h.Dp(112) * 269 / 669;
    EXPECT_EQ(images[0].rect, Rect::FromSize({h.Dp(20), h.Dp(12)}, {h.Dp(112), logoHeight}));
    // At density 1 this is 12 + 45 + 12 = 69, so the rule covers the row from 69 to 70.
    const int ruleY = h.Dp(12) + logoHeight + h.Dp(12);
    const Rect rule{h.Dp(20), ruleY, width - h.Dp(20), ruleY + h.Dp(1)};
    EXPECT_THAT(h.Inside(rule, DrawnItem::Kind::kFill), ::testing::Contains(::testing::Field(&DrawnItem::rect, rule)));
    ASSERT_TRUE(h.Shows("Connected") || h.Shows("Offline"));
    EXPECT_EQ(h.Texts("Offline")[0].rect.x1 <= width - h.Dp(20), true) << "the badge ends at the right margin";

    const Rect store = h.AreaOf(&s.SwitchStore);
    EXPECT_EQ(store.x0, h.Dp(8));
    EXPECT_EQ(store.x1, width - h.Dp(8));
    EXPECT_EQ(store.y0, rule.y1 + h.Dp(8));
    EXPECT_EQ(h.Texts("SELL").size() + h.Texts("OVERVIEW").size(), 1u);
    const Rect first = h.AreaOf(&s.Items[0].Click);
    EXPECT_EQ(first.x0, h.Dp(8));
    // A lower bound, because the heading's own text height comes on top of these 24 dp of margins.
    EXPECT_GE(first.y0, store.y1 + h.Dp(4) + h.Dp(8) + h.Dp(12)) << "the heading's 12 dp above the item";
    EXPECT_EQ(h.Texts("OVERVIEW")[0].rect.x0, h.Dp(20));

    // The foot, from the bottom up.
    const DrawnItem version = h.Texts("1.4.6 (34c1c96)")[0];
    EXPECT_EQ(version.rect.x0, h.Dp(20));
    // Edges that meet text are checked as bounds, while the theme, change-mode and sign-out
    // buttons must lie exactly 8 dp apart.
    EXPECT_LE(version.rect.y1, height - h.Dp(16));
    const Rect toggle = h.AreaOf(&s.ThemeToggle);
    EXPECT_EQ(toggle.x0, h.Dp(12));
    EXPECT_LE(toggle.y1, version.rect.y0 - h.Dp(4) - h.Dp(8));
    const Rect changeMode = h.AreaOf(&s.ChangeMode);
    EXPECT_EQ(changeMode.x0, h.Dp(20));
    EXPECT_EQ(changeMode.y1, toggle.y0 - h.Dp(8));
    const Rect signOut = h.AreaOf(&s.SwitchUser);
    EXPECT_EQ(signOut.x0, h.Dp(20));
    EXPECT_EQ(signOut.y1, changeMode.y0 - h.Dp(8));
    // The mode link shares the sign-out button's row and starts 16 dp to its right, so its place
    // depends on that button's width.
    EXPECT_EQ(h.AreaOf(&s.ModeSwitcher).x0, signOut.x1 + h.Dp(16));
    const Rect collapse = h.AreaOf(&s.CollapseBtn);
    EXPECT_EQ(collapse.x0, h.Dp(8));
    EXPECT_GE(collapse.y0, h.AreaOf(&s.Items.back().Click).y1 + h.Dp(2)) << "the list ends above the button";
    EXPECT_GE(collapse.Height(), h.Dp(36));
  }
}

TEST(SidebarTest, TheRailsBlocksKeepTheirMargins) {
  for (float density : {1.0f, 2.0f}) {
    SCOPED_TRACE(density);
    SidebarHarness h({.density = density, .sizeDp = {800, 800}});
    Sidebar& s = h.sidebar();
    // This picks the checkout table and collapses the sidebar as well, so Collapsed is not set
    // separately.
    s.SetMode("checkout");
    const toolkit::Dimensions drawn = h.Frame();
    const int width = h.Dp(64), height = h.driver().SizePx().y;
    EXPECT_EQ(drawn.size, (toolkit::Point{width, height}));

    const auto images = h.Inside({0, 0, width, h.Dp(100)}, DrawnItem::Kind::kImage);
    ASSERT_EQ(images.size(), 1u);
    // At density 1 the mark spans 12 to 52 across and 32 to 72 down. The dot then starts at 84,
    // the rule at 104 and the first item at 113.
    const Rect mark = Rect::FromSize({(width - h.Dp(40)) / 2, h.Dp(32)}, {h.Dp(40), h.Dp(40)});
    EXPECT_EQ(images[0].rect, mark);
    const Rect dot = h.AreaOf(&s.ConnInfo);
    // The hover area is exactly the dot, 8 dp each way, with no padding around it.
    EXPECT_EQ(dot, Rect::FromSize({(width - h.Dp(8)) / 2, mark.y1 + h.Dp(12)}, {h.Dp(8), h.Dp(8)}));
    const Rect rule{h.Dp(8), dot.y1 + h.Dp(12), width - h.Dp(8), dot.y1 + h.Dp(12) + h.Dp(1)};
    EXPECT_THAT(h.Inside(rule, DrawnItem::Kind::kFill), ::testing::Contains(::testing::Field(&DrawnItem::rect, rule)));
    int y = rule.y1 + h.Dp(8);
    for (const NavItem& item : s.Items) {
      // Items are 44 dp tall with 2 dp between them, so at density 1 the second starts 46 px below
      // the first.
      EXPECT_EQ(h.AreaOf(&item.Click), (Rect{h.Dp(4), y, width - h.Dp(4), y + h.Dp(44)})) << item.PanelID;
      y += h.Dp(44) + h.Dp(2);
    }
    const Rect theme = h.AreaOf(&s.ThemeToggle);
    // The foot is measured up from the window's bottom and the items down from its top; the filler
    // takes whatever lies between.
    EXPECT_EQ(theme.y1, height - h.Dp(16));
    // The edges add up to the width only when the left and right margins are equal, whatever the
    // button's own width.
    EXPECT_EQ(theme.x0 + theme.x1, width) << "centred";
    const Rect expand = h.AreaOf(&s.CollapseBtn);
    EXPECT_EQ(expand.y1, theme.y0 - h.Dp(8));
    EXPECT_EQ(expand.x0 + expand.x1, width) << "centred";
    // The expanded button's label must be gone; the rail shows a bare chevron.
    EXPECT_FALSE(h.Shows("Collapse"));
  }
}

// An expanded column taller than the window scrolls as one, header and foot
// with the items, so that no item hides in a box of its own; the rail's
// items do not move under the wheel.
TEST(SidebarTest, AColumnTooTallForTheWindowScrollsAsAWhole) {
  for (float density : {1.0f, 2.0f}) {
    SCOPED_TRACE(density);
    SidebarHarness h({.density = density, .sizeDp = {800, 420}});
    Sidebar& s = h.sidebar();
    h.Frame();
    const Rect item = h.AreaOf(&s.Items[1].Click);
    ASSERT_EQ(h.Texts("Offline").size(), 1u);
    // Kept to show that the header moves by exactly as much as the items do.
    const int badge = h.Texts("Offline")[0].rect.y0;
    EXPECT_FALSE(h.Drew(&s.CollapseBtn)) << "the foot lies below the window";
    // Turned over an item, where a list with a scroll box of its own would take the wheel and
    // leave the header still.
    h.driver().Wheel(SidebarHarness::Middle(item), {0, 2});
    h.Frame();
    const int moved = item.y0 - h.AreaOf(&s.Items[1].Click).y0;
    EXPECT_GT(moved, 0) << "the column moved";
    const std::vector<DrawnItem> header = h.Texts("Offline");
    // One turn may already carry the badge out of view, so it is compared only while still drawn.
    if (!header.empty()) EXPECT_EQ(header[0].rect.y0, badge - moved) << "the header with them";
    // Enough turns, at both densities, to bring the foot of the column into the 420 dp window.
    for (int turn = 0; turn < 20; ++turn) h.driver().Wheel(SidebarHarness::Middle(item), {0, 2});
    h.Frame();
    EXPECT_TRUE(h.Drew(&s.CollapseBtn)) << "the foot scrolls into view";

    // The mode switch collapses the same sidebar into the rail, in the same short window.
    s.SetMode("checkout");
    h.Frame();
    const Rect railItem = h.AreaOf(&s.Items[1].Click);
    h.driver().Wheel(SidebarHarness::Middle(railItem), {0, 2});
    h.Frame();
    EXPECT_EQ(h.AreaOf(&s.Items[1].Click), railItem) << "the rail does not scroll";
  }
}

// In the small windows a till runs in, signed in, the expanded column shows
// every item of either table whole, at its full height; an update card, when
// there is one, comes first.
TEST(SidebarTest, TheExpandedColumnShowsEveryItemInASmallWindow) {
  struct Case {
    const char* mode;
    toolkit::Point sizeDp;
  } cases[] = {{"tools", {1024, 768}}, {"checkout", {1024, 768}}, {"tools", {1280, 800}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << " at " << c.sizeDp.x << " x " << c.sizeDp.y);
    SidebarHarness h({.sizeDp = c.sizeDp});
    Sidebar& s = h.sidebar();
    s.SetMode(c.mode);
    // Undoes the collapse that SetMode makes for checkout, since this test is about the column.
    s.Collapsed = false;
    s.IsLoggedIn = true;
    s.StoreName = "Main";
    s.UserName = "Ann O.";
    h.Frame();
    // Two checks for each item, as it could be cut short or could lie past the window's foot.
    for (NavItem& item : s.Items) {
      const Rect area = h.AreaOf(&item.Click);
      EXPECT_GE(area.Height(), h.Dp(44)) << item.Label;
      EXPECT_LE(area.y1, h.driver().SizePx().y) << item.Label;
    }
    // Only the card is checked from here on; the items are not measured again with it in place.
    s.UpdateState = UpdateBannerState::kReady;
    h.Frame();
    EXPECT_TRUE(h.Drew(&s.UpdateInstallBtn)) << "the update card in view";
  }
}

// The rail's dot shows the connection, and its tooltip says it while the
// pointer is over the dot; the theme button's tooltip names the other mode.
TEST(SidebarTest, TheRailsDotAndThemeButtonExplainThemselves) {
  struct Case {
    bool connected;
    bool dark;
    toolkit::Color dot;
    const char* status;
    const char* tip;
  };
  // The two flags drive separate controls, so two cases cover both values of each.
  for (const Case& c : {Case{true, false, toolkit::Rgb(0x22C55E), "Connected", "Switch to dark mode"},
                        Case{false, true, toolkit::Rgb(0xEF4444), "Offline", "Switch to light mode"}}) {
    SCOPED_TRACE(c.status);
    SidebarHarness h;
    Sidebar& s = h.sidebar();
    s.SetMode("checkout");
    s.Connected = c.connected;
    s.IsDark = c.dark;
    h.Frame();
    const auto dots = h.Inside(h.AreaOf(&s.ConnInfo), DrawnItem::Kind::kRoundedFill);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].color, c.dot);
    // The status is also the dot's description, but that is not drawn as text, so nothing may show
    // before the pointer arrives.
    EXPECT_FALSE(h.Shows(c.status));
    h.Hover(&s.ConnInfo);
    EXPECT_TRUE(h.Shows(c.status));
    // Moving the pointer to the button must also end the dot's tooltip, not just open a second
    // one.
    h.Hover(&s.ThemeToggle);
    EXPECT_FALSE(h.Shows(c.status));
    EXPECT_TRUE(h.Shows(c.tip));
  }
}

TEST(SidebarTest, ALogoThatDoesNotDecodeFallsBackInEachForm) {
  // Bytes that must fail to decode, used for the logo first and for the mark later. Declared
  // first, they outlive both harnesses.
  const std::vector<std::uint8_t> broken = {0x89, 'P', 'N', 'G', 0, 1, 2};
  SidebarHarness h({.images = {.logo = broken}});
  Sidebar& s = h.sidebar();
  EXPECT_EQ(s.logoSize().x, 0);
  h.Frame();
  const auto words = h.Texts("Quarn Brenk");
  // Without its image the expanded header writes the name as text, starting at the logo's 20 dp
  // left margin.
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].color, components::BrandPrimary);
  EXPECT_EQ(words[0].font.stack, toolkit::FontStack::kHeading);
  EXPECT_EQ(words[0].rect.x0, 20);
  s.Collapsed = true;
  h.Frame();
  // The rail draws the mark, a separate image, so a broken logo does not affect it.
  EXPECT_EQ(h.Inside({0, 0, 64, 100}, DrawnItem::Kind::kImage).size(), 1u) << "the mark still shows";

  SidebarHarness noMark({.images = {.mark = broken}});
  noMark.sidebar().Collapsed = true;
  noMark.Frame();
  EXPECT_TRUE(noMark.Inside({0, 0, 64, 100}, DrawnItem::Kind::kImage).empty());
  // A mark that did not decode has no height, so the dot starts at 32 + 0 + 12 = 44, where a good
  // 40 px mark would put it at 84.
  EXPECT_EQ(noMark.AreaOf(&noMark.sidebar().ConnInfo).y0, 32 + 12) << "the mark's margins remain";
}

TEST(SidebarTest, TheChevronStrokesThreePointsInWholePixels) {
  struct Case {
    float density;
    bool left;
    float size;
    std::vector<toolkit::PointF> points;
    toolkit::Point dims;
  };
  // The numbers fit one pattern: the width is 0.6 of the size, and the points lie half a stroke in
  // from the edges. For 12 px and a 2 px stroke, 0.6 * 12 = 7.2, so x runs from 1 to 6.2 and the
  // reported width rounds to 7.
  const Case cases[] = {
      {1, true, 12, {{6.2f, 1}, {1, 6}, {6.2f, 11}}, {7, 12}},
      {1, false, 14, {{1, 1}, {7.4f, 7}, {1, 13}}, {8, 14}},
      {2, true, 12, {{12.9f, 1.5f}, {1.5f, 12}, {12.9f, 22.5f}}, {14, 24}},
      {2, false, 14, {{1.5f, 1.5f}, {15.3f, 14}, {1.5f, 26.5f}}, {17, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.density << (c.left ? " left " : " right ") << c.size);
    auto host = toolkit::testing::Headless::New({.density = c.density});
    toolkit::Dimensions drawn{};
    std::vector<toolkit::PointF> points;
    float width = 0;
    ASSERT_TRUE(host->Frame([&](toolkit::Context& ctx) {
      drawn = chevron(ctx, c.left, c.size, 1.5f, components::BrandPrimary);
      for (const toolkit::Op& op : ctx.ops->All()) {
        if (op.kind != toolkit::OpKind::kStroke) continue;
        const auto span = ctx.ops->Points(op.begin, op.end);
        // Copied out of the ops, so that the points can be checked after the frame has ended.
        points.assign(span.begin(), span.end());
        width = op.width;
        EXPECT_FALSE(op.flag) << "open";
      }
    }));
    EXPECT_EQ(drawn.size, c.dims);
    // The 1.5 dp stroke comes to 1.5 px at density 1 and is rounded up to 2; at density 2 it is 3
    // px already.
    EXPECT_EQ(width, c.density == 1 ? 2 : 3);
    ASSERT_EQ(points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      // Values such as 6.2 have no exact float form, hence the tolerance.
      EXPECT_NEAR(points[i].x, c.points[i].x, 1e-4) << i;
      EXPECT_NEAR(points[i].y, c.points[i].y, 1e-4) << i;
    }
  }
}

TEST(SidebarTest, TheDividerIsAsWideAsOfferedAndOneDpHigh) {
  for (float density : {1.0f, 2.0f}) {
    auto host = toolkit::testing::Headless::New({.density = density});
    Sidebar s(*host);
    toolkit::Dimensions drawn{};
    ASSERT_TRUE(host->Frame([&](toolkit::Context& ctx) {
      // Replaces the constraints the host gave with a 150 px offer and no minimum, so the full
      // width can only come from the maximum.
      ctx.constraints = toolkit::Constraints::Loose({150, 400});
      drawn = s.divider(ctx, components::kDarkPalette.Divider);
    }));
    // One dp is as many pixels as the density, here 1 or 2.
    const int high = static_cast<int>(density);
    EXPECT_EQ(drawn.size, (toolkit::Point{150, high}));
    // The rule must be a single item, with no background or second line beside it.
    ASSERT_EQ(host->Record().items.size(), 1u);
    EXPECT_EQ(host->Record().items[0].rect, (Rect{0, 0, 150, high}));
    EXPECT_EQ(host->Record().items[0].color, components::kDarkPalette.Divider);
  }
}

}  // namespace
}  // namespace qb::shell
