/*
 * Pins the two navigation tables and the icons they use. ExpectTable compares a freshly made table
 * with literal rows, in order, so adding, moving or renaming an item means changing the rows here
 * too. Further tests check that tables share no state, that each PanelID exists in kScreens, and
 * that the icon PNGs decode to the expected size and colour. The tables and icon data come
 * straight from their functions, with no window involved.
 */
#include "internal/ui/shell/navigation/nav_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "internal/modules/print/render/image_decode.h"
#include "internal/ui/shell/navigation/screens.h"

namespace qb::shell {
namespace {

struct Row {
  std::string_view section;
  std::string_view label;
  std::string_view panelID;
  NavIcon icon;
};

void ExpectTable(const std::vector<NavItem>& items, const std::vector<Row>& rows) {
  // A wrong size ends this helper before the loop, which would otherwise index past the shorter
  // table.
  ASSERT_EQ(items.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(items[i].Section, rows[i].section);
    EXPECT_EQ(items[i].Label, rows[i].label);
    EXPECT_EQ(items[i].PanelID, rows[i].panelID);
    // Compares addresses, not bytes: the item must point at the very data NavIconData returns for
    // that icon.
    EXPECT_EQ(items[i].IconData.data(), NavIconData(rows[i].icon).data());
    EXPECT_EQ(items[i].Badge, 0);
  }
}

TEST(NavItemsTest, CheckoutTable) {
  ExpectTable(checkoutNavItems(), {
                                      {"Sell", "Checkout", "checkout", NavIcon::kCart},
                                      {"Sell", "Orders", "orders", NavIcon::kBulletedPage},
                                      {"Sell", "Incoming Orders", "incoming_orders", NavIcon::kTrayDown},
                                      {"Sell", "Open Tabs", "saved_tabs", NavIcon::kTwoPages},
                                      {"Recover", "Offline Orders", "offline_orders", NavIcon::kClock},
                                      {"Operate", "Till", "till", NavIcon::kBarChart},
                                      {"Operate", "Inventory", "inventory", NavIcon::kGrid},
                                      {"Operate", "Customers", "customers", NavIcon::kPerson},
                                      {"Operate", "Duties", "duties", NavIcon::kPerson},
                                      {"Device", "Printers", "printers", NavIcon::kPrinter},
                                      {"Device", "Checkout setup", "checkout_settings", NavIcon::kGear},
                                  });
}

TEST(NavItemsTest, ToolsTable) {
  ExpectTable(toolsNavItems(), {
                                   {"Overview", "Dashboard", "dashboard", NavIcon::kBarChart},
                                   {"Overview", "Duties", "duties", NavIcon::kPerson},
                                   {"Overview", "Incoming Orders", "incoming_orders", NavIcon::kTrayDown},
                                   {"Print", "Print label", "print_label", NavIcon::kPrinter},
                                   {"Print", "Shipping labels", "print_shipping", NavIcon::kPrinter},
                                   {"Print", "Printers", "printers", NavIcon::kPrinter},
                                   {"Print", "Job history", "job_history", NavIcon::kClock},
                                   {"Hardware", "Scale", "scale", NavIcon::kGrid},
                                   {"Hardware", "Card reader", "stripe-terminal", NavIcon::kCart},
                                   {"System", "Settings", "settings", NavIcon::kGear},
                               });
}

TEST(NavItemsTest, EachCallMakesAFreshTable) {
  std::vector<NavItem> first = checkoutNavItems();
  // Index 2 is Incoming Orders; a table shared between calls would show this 7 in the second one.
  first[2].Badge = 7;
  std::vector<NavItem> second = checkoutNavItems();
  EXPECT_EQ(second[2].Badge, 0);
  EXPECT_NE(&second[2].Click, &first[2].Click);
}

TEST(NavItemsTest, EveryItemOpensAKnownScreen) {
  // Both tables are built in place in the braced list and read by reference, because a NavItem
  // holds a NavIconTexture and so cannot be copied.
  for (const auto& table : {checkoutNavItems(), toolsNavItems()}) {
    for (const NavItem& item : table) {
      // Matches on the ID alone; labels may differ from titles, as "Checkout setup" does from
      // "Checkout Settings".
      EXPECT_TRUE(std::ranges::any_of(kScreens, [&](const ScreenInfo& s) { return s.ID == item.PanelID; }))
          << item.PanelID;
    }
  }
}

TEST(NavItemsTest, IconsAreTenDistinctGreyGlyphsOnTransparent) {
  std::set<std::vector<std::byte>> distinct;
  // Relies on kGear being the last enumerator and on the values running from 0 without gaps; an
  // icon added after it would go unchecked.
  for (int i = 0; i <= static_cast<int>(NavIcon::kGear); ++i) {
    SCOPED_TRACE(i);
    const std::span<const std::byte> png = NavIconData(static_cast<NavIcon>(i));
    distinct.emplace(png.begin(), png.end());
    auto image = print::decodeImage({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
    // Stops the test here, since the pixel reads below need a decoded image of 48 by 48.
    ASSERT_TRUE(image) << image.error().Message();
    ASSERT_EQ(image->Width(), 48);
    ASSERT_EQ(image->Height(), 48);
    int opaque = 0, clear = 0, off = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        const print::Colour c = image->At(x, y);
        if (c.a == 255) ++opaque;
        if (c.a == 0) ++clear;
        // Partly transparent pixels, such as smoothed edges, count as neither opaque nor clear,
        // but they must still be the same grey. The colour of a fully clear pixel cannot be seen,
        // so it is not checked.
        if (c.a != 0 && (c.r != 0x33 || c.g != 0x33 || c.b != 0x33)) ++off;
      }
    }
    EXPECT_EQ(off, 0);
    // The bounds are loose: more than 144 of the 2304 pixels must be opaque and more than 768
    // clear, which rules out blank and solid images.
    EXPECT_GT(opaque, 48 * 3) << "a glyph is drawn";
    EXPECT_GT(clear, 48 * 48 / 3) << "on a transparent ground";
  }
  // The set holds whole files, so two icons with identical bytes would collapse into one and lower
  // the count.
  EXPECT_EQ(distinct.size(), 10u);
}

}  // namespace
}  // namespace qb::shell
