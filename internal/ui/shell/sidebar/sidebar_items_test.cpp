/*
 * Tests how navigation items are drawn and how their counts last through a change of table. The
 * drawing tests set fields on the harness's sidebar, run a frame, and search the recorded items by
 * text, kind, colour and position. Two of the count tests run no frame: they build a sidebar on a
 * headless host and read Items directly. Expected positions are the layout's dp insets written as
 * plain pixels, which works because the harness draws one pixel to the dp. Areas are looked up by
 * the address of an item's Click, so the table must be in place first.
 */
#include <gmock/gmock.h>
#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/sidebar/testing/sidebar_harness.h"

namespace qb::shell {
namespace {

using ::testing::ElementsAre;
using testing::SidebarHarness;
using toolkit::DrawnItem;
using toolkit::Rect;

// The fields SetTable fills in; the others keep the defaults of a new NavItem.
struct ItemRow {
  const char* section;
  const char* label;
  const char* panelID;
};

// Replaces the table without going through SetMode, so counts given earlier are not applied to it
// and ActiveIndex stays as it was.
void SetTable(Sidebar& s, const std::vector<ItemRow>& rows) {
  s.Items = std::vector<NavItem>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    s.Items[i].Section = rows[i].section;
    s.Items[i].Label = rows[i].label;
    s.Items[i].PanelID = rows[i].panelID;
  }
}

// The texts drawn in the mono face: the section headings.
std::vector<std::string> Headings(const toolkit::DrawRecord& record) {
  std::vector<std::string> headings;
  for (const DrawnItem& item : record.items) {
    if (item.kind == DrawnItem::Kind::kText && item.font.stack == toolkit::FontStack::kMono)
      headings.push_back(item.text);
  }
  return headings;
}

// "Sell" stands on three rows but gets two headings: the second row continues a run, and the last
// starts a new one after "Straße". "Home" has an empty section and adds none. The ß checks that
// upper-casing copes with a letter that becomes two.
TEST(SidebarItemsTest, AHeadingOpensEachRunOfASectionAndAnEmptySectionHasNone) {
  SidebarHarness h;
  Sidebar& s = h.sidebar();
  SetTable(s, {{"", "Home", "dashboard"},
               {"Sell", "Checkout", "checkout"},
               {"Sell", "Orders", "orders"},
               {"Straße", "Till", "till"},
               {"Sell", "Tabs", "saved_tabs"}});
  h.Frame();
  EXPECT_THAT(Headings(h.record()), ElementsAre("SELL", "STRASSE", "SELL"));
  const std::vector<DrawnItem> heading = h.Texts("SELL");
  EXPECT_EQ(heading[0].font.px, 10) << "a fixed 10 sp";
  EXPECT_EQ(heading[0].font.weight, toolkit::Weight::kSemiBold);
  EXPECT_EQ(heading[0].color, components::kLightPalette.TextTertiary);
  EXPECT_EQ(heading[0].rect.x0, 20);
  // The first "SELL" lies between items 0 and 1. The 2 is the bottom inset of the item above, the
  // 12 and the 4 are the heading's own top and bottom insets.
  EXPECT_GE(heading[0].rect.y0, h.AreaOf(&s.Items[0].Click).y1 + 2 + 12);
  EXPECT_LE(heading[0].rect.y1 + 4, h.AreaOf(&s.Items[1].Click).y0);

  h.driver().theme().textSize = 20;
  h.Frame();
  EXPECT_EQ(h.Texts("SELL")[0].font.px, 10) << "the headings do not grow with the text size";
}

// The active item keeps its shade and its label however the pointer moves;
// an inactive one fades its hover shade in and turns its label 72 % of the
// way to brand.
TEST(SidebarItemsTest, TheActiveItemIgnoresHoverWhileAnInactiveOneTurnsTowardBrand) {
  SidebarHarness h;
  Sidebar& s = h.sidebar();
  const components::Palette& p = components::kLightPalette;
  // Looks for the fill that covers the item's area exactly, which tells the highlight from the
  // narrow bar. An empty colour means no fill of that size was drawn.
  auto shade = [&](int index) {
    for (const DrawnItem& item : h.Inside(h.AreaOf(&s.Items[index].Click), DrawnItem::Kind::kRoundedFill)) {
      if (item.rect == h.AreaOf(&s.Items[index].Click)) return item.color;
    }
    return toolkit::Color{};
  };
  h.Frame();
  EXPECT_EQ(shade(0), p.SidebarActive);
  EXPECT_EQ(shade(1), toolkit::Color{}) << "no shade at rest";
  const Rect active = h.AreaOf(&s.Items[0].Click);
  // The strip is just as wide as the bar. The highlight crosses it too but is not counted, since
  // Inside takes only what lies wholly within the area.
  const auto bars = h.Inside({active.x0, active.y0, active.x0 + 3, active.y1}, DrawnItem::Kind::kRoundedFill);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].rect, (Rect{active.x0, active.y0 + 10, active.x0 + 3, active.y1 - 10}));
  EXPECT_EQ(bars[0].color, components::BrandPrimary);

  h.Hover(&s.Items[0].Click);
  EXPECT_EQ(shade(0), p.SidebarActive);
  const DrawnItem activeLabel = h.Texts("Dashboard")[0];
  EXPECT_EQ(activeLabel.color, p.TextPrimary);
  EXPECT_EQ(activeLabel.font.weight, toolkit::Weight::kSemiBold);

  h.Hover(&s.Items[1].Click);
  // A mix of 1 is the end of the fade, so the motion has to be finished by the time Hover returns.
  EXPECT_EQ(shade(1), components::MixColor({}, p.SidebarHover, 1));
  const DrawnItem label = h.Texts("Duties")[0];
  EXPECT_EQ(label.color, components::MixColor(p.TextSecondary, components::BrandPrimary, 0.72f));
  EXPECT_EQ(label.font.weight, toolkit::Weight::kMedium);
  EXPECT_EQ(h.Texts("Dashboard")[0].color, p.TextPrimary);

  // Half way through the fade out, the shade is partial.
  h.driver().Move({700, 10});
  // Lets the item notice that the pointer has left before the clock moves. Advancing the clock
  // first would leave no time to pass between that change and the next frame.
  h.Frame();
  h.driver().Steady().Advance(std::chrono::milliseconds(40));
  h.Frame();
  const toolkit::Color fading = shade(1);
  // Strictly between the two ends: 0 would mean the fade is over, and the full alpha that it has
  // not begun.
  EXPECT_GT(fading.a, 0);
  EXPECT_LT(fading.a, p.SidebarHover.a);
}

// Icons decode on first draw; an item without one, or with data that is not
// a PNG, shows its label's first character (all of it), and the decoding is
// tried again on the next draw.
TEST(SidebarItemsTest, AnItemWithoutADecodableIconShowsItsFirstCharacter) {
  const std::byte notPNG[] = {std::byte{0xFF}, std::byte{0xD8}, std::byte{0xFF}, std::byte{0x00}};
  for (bool collapsed : {false, true}) {
    SCOPED_TRACE(collapsed ? "rail" : "expanded");
    SidebarHarness h;
    Sidebar& s = h.sidebar();
    // The rows are a good icon, data that does not decode, no data, and no data with an empty
    // label. "Ä" takes two bytes in UTF-8 and "€" three, so cutting a label after one byte would
    // fail here.
    SetTable(s, {{"A", "Checkout", "checkout"}, {"A", "Ärger", "orders"}, {"A", "€uro", "till"}, {"A", "", "x"}});
    s.Items[0].IconData = NavIconData(NavIcon::kCart);
    s.Items[1].IconData = notPNG;
    s.Collapsed = collapsed;
    h.Frame();
    EXPECT_EQ(s.Items[0].Icon.Size(), (toolkit::Point{48, 48}));
    const auto images = h.Inside(h.AreaOf(&s.Items[0].Click), DrawnItem::Kind::kImage);
    ASSERT_EQ(images.size(), 1u);
    // The decoded picture is square, so its height must equal the drawn width in both forms.
    EXPECT_EQ(images[0].rect.Width(), collapsed ? 22 : 20);
    EXPECT_EQ(images[0].rect.Height(), collapsed ? 22 : 20);
    // Shows has to match whole texts: the expanded row does draw "Checkout", which contains a "C".
    EXPECT_FALSE(h.Shows("C"));
    EXPECT_TRUE(h.Shows("Ä"));
    EXPECT_TRUE(h.Shows("€"));
    const DrawnItem glyph = h.Texts("Ä")[0];
    // Item 0 is the active one, so this character has the secondary colour on the rail as well.
    // Its size differs because the rail uses the theme's text size and the wide row 14 sp.
    EXPECT_EQ(glyph.color, components::kLightPalette.TextSecondary);
    EXPECT_EQ(glyph.font.px, collapsed ? 16 : 14);
    EXPECT_TRUE(h.Inside(h.AreaOf(&s.Items[3].Click), DrawnItem::Kind::kText).empty()) << "an empty label, no glyph";

    // Only the data changes, on the same item, so this passes only if the earlier failure does not
    // stop a later decode.
    s.Items[1].IconData = NavIconData(NavIcon::kClock);
    h.Frame();
    EXPECT_EQ(h.Inside(h.AreaOf(&s.Items[1].Click), DrawnItem::Kind::kImage).size(), 1u) << "tried again";
    EXPECT_FALSE(h.Shows("Ä"));
  }
}

TEST(SidebarItemsTest, TheBadgeShowsFromOneAndCapsAt99InBothForms) {
  struct Case {
    int badge;
    const char* text;
  };
  for (bool collapsed : {false, true}) {
    // The counts sit on both sides of each limit: 0 and 1 for showing at all, 99 and 100 for the
    // cap.
    for (const Case& c :
         {Case{-3, nullptr}, Case{0, nullptr}, Case{1, "1"}, Case{99, "99"}, Case{100, "99+"}, Case{2500, "99+"}}) {
      SCOPED_TRACE(::testing::Message() << (collapsed ? "rail " : "expanded ") << c.badge);
      SidebarHarness h;
      Sidebar& s = h.sidebar();
      s.Collapsed = collapsed;
      s.Items[2].Badge = c.badge;
      h.Frame();
      const auto texts = h.Inside(h.AreaOf(&s.Items[2].Click), DrawnItem::Kind::kText);
      // The wide row draws its label as text too, so the badge is told apart by its colour.
      const auto badges =
          std::ranges::count_if(texts, [](const DrawnItem& t) { return t.color == components::OnAccent; });
      if (c.text == nullptr) {
        EXPECT_EQ(badges, 0);
        continue;
      }
      ASSERT_TRUE(h.Shows(c.text));
      const DrawnItem badge = h.Texts(c.text)[0];
      EXPECT_EQ(badge.color, components::OnAccent);
      const Rect item = h.AreaOf(&s.Items[2].Click);
      // The recorded rectangle is that of the count's text, so the pill's padding comes on top of
      // the 2 dp inset. For a cell that ends at x = 60, the text must end by 48.
      if (collapsed) {
        EXPECT_LE(badge.rect.x1, item.x1 - 2 - 10) << "in the top-right corner, inside the pill's padding";
        EXPECT_GE(badge.rect.y0, item.y0 + 2);
        EXPECT_LE(badge.rect.y0, item.y0 + 2 + 3 + 1);
      }
    }
  }
  EXPECT_EQ(NavBadgeText(7), "7");
  EXPECT_EQ(NavBadgeText(99), "99");
  EXPECT_EQ(NavBadgeText(100), "99+");
}

TEST(SidebarItemsTest, SetBadgeCountsOnTheFirstItemOfThatScreenOnly) {
  auto host = toolkit::testing::Headless::New({});
  Sidebar s(*host);
  SetTable(s, {{"", "Orders", "orders"}, {"", "Incoming", "incoming_orders"}, {"", "Again", "incoming_orders"}});
  s.SetBadge("incoming_orders", 4);
  // No row opens this screen, so the counts in the table must stay as they are.
  s.SetBadge("offline_orders", 9);
  EXPECT_EQ(s.Items[0].Badge, 0);
  EXPECT_EQ(s.Items[1].Badge, 4);
  EXPECT_EQ(s.Items[2].Badge, 0);
  // The loop at the end relies on this reset: counts carry over into tables SetMode makes, and the
  // tools table has an item for this screen, which would otherwise still read 4.
  s.SetBadge("incoming_orders", 0);
  EXPECT_EQ(s.Items[1].Badge, 0);

  s.SetMode("tools");
  s.SetBadge("offline_orders", 9);
  for (const NavItem& item : s.Items) EXPECT_EQ(item.Badge, 0) << "not in the tools table: " << item.PanelID;
}

// A count given while its screen is in neither table, or before a mode
// change, is on its item in every table made afterwards.
TEST(SidebarItemsTest, BadgesStayOnTheirScreensAcrossModeChanges) {
  auto host = toolkit::testing::Headless::New({});
  std::unique_ptr<Sidebar> s = NewSidebar(*host, "", {}, {});
  // The sidebar starts in tools, which has no item for this screen, so the count has nowhere to
  // show until checkout.
  s->SetBadge("offline_orders", 3);
  s->SetBadge("incoming_orders", 2);
  // Returns -1 for a screen that is not in the table, to keep it apart from an item whose count is
  // 0.
  const auto badge = [&](std::string_view id) {
    auto item = std::ranges::find(s->Items, id, &NavItem::PanelID);
    return item == s->Items.end() ? -1 : item->Badge;
  };
  EXPECT_EQ(badge("incoming_orders"), 2);
  // Checkout comes twice so that its second table is made after tools, where the offline count had
  // no item to stay on.
  for (const char* mode : {"checkout", "tools", "checkout"}) {
    s->SetMode(mode);
    EXPECT_EQ(badge("incoming_orders"), 2) << mode;
    if (std::string_view(mode) == "checkout") {
      EXPECT_EQ(badge("offline_orders"), 3);
    }
  }
  // The 0 has to replace the remembered 3. The item changed here goes away with its table, so the
  // last check reads what was kept for the new one.
  s->SetBadge("offline_orders", 0);
  EXPECT_EQ(badge("offline_orders"), 0);
  s->SetMode("tools");
  s->SetMode("checkout");
  EXPECT_EQ(badge("offline_orders"), 0);
}

// A new table starts its icons over, decoded again on its first draw into
// textures of their own; the counts given stay on their screens.
TEST(SidebarItemsTest, SetModeStartsTheIconsOverAndKeepsTheBadges) {
  SidebarHarness h;
  Sidebar& s = h.sidebar();
  s.SetMode("checkout");
  s.SetBadge("offline_orders", 3);
  h.Frame();
  for (const NavItem& item : s.Items) EXPECT_GT(item.Icon.Size().x, 0) << item.PanelID;
  // Kept to tell a newly made texture from the old one used again.
  const std::uint64_t before = s.Items[0].Icon.Texture().id;
  // The same mode again still makes a new table: the icon sizes fall back to 0 until the next
  // frame, while the counts are there at once.
  s.SetMode("checkout");
  for (const NavItem& item : s.Items) {
    EXPECT_EQ(item.Badge, item.PanelID == "offline_orders" ? 3 : 0) << item.PanelID;
    EXPECT_EQ(item.Icon.Size().x, 0) << item.PanelID;
  }
  h.Frame();
  EXPECT_GT(s.Items[0].Icon.Size().x, 0);
  EXPECT_NE(s.Items[0].Icon.Texture().id, before);
}

}  // namespace
}  // namespace qb::shell
