/*
 * Draws the cart pane through the register fixture and checks the recorded texts, fills and touch
 * areas. The tests open a window of a given size, change the cart directly through the module and
 * then draw a frame, because the expectations read what was drawn and not the cart itself. They
 * cover the empty state and the count, the switch between full and compact lines, options and
 * hints, the stripes under scrolling, and how many lines fit a small window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using ::testing::ElementsAre;
using testing::Probe;

// The default price has thousands and a trailing zero, so the tests see both the separator and the
// shortened decimals: "1250.50" shows as "₦1,250.5".
checkout::SearchResult PaneProduct(std::string id, std::string name, std::string price = "1250.50") {
  return {.PublicID = std::move(id), .Name = std::move(name), .Price = std::move(price), .Currency = "NGN"};
}

class CartPaneTest : public testing::RegisterTest {
 protected:
  checkout::Cart& Cart() { return *module_->Cart(); }
  void OpenAt(int widthDp) { Open({.sizeDp = {widthDp, 800}, .idle = true}); }
  // Matches the whole text of an item, so "Cheese" does not find "Cheese · Cheese". The pointers
  // lead into the driver's record: use them before drawing another frame.
  std::vector<const toolkit::DrawnItem*> Texts(std::string_view text) const {
    std::vector<const toolkit::DrawnItem*> found;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) found.push_back(&item);
    }
    return found;
  }
};

TEST_F(CartPaneTest, TheEmptyCartAndTheItemCountPill) {
  OpenAt(1280);
  EXPECT_TRUE(Shows("Cart"));
  EXPECT_TRUE(Shows("No items yet"));
  EXPECT_TRUE(Shows("Add products from the left"));
  EXPECT_FALSE(Shows("0 items"));

  struct Case {
    std::vector<const char*> quantities;
    const char* pill;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"1"}, "1 item"}, {{"1.5"}, "1.5 items"}, {{"1", "1"}, "2 items"}, {{"999", "1"}, "1,000 items"}}) {
    // Each case starts from an empty cart, since the ids p0 and p1 come back in the next one.
    Cart().Clear();
    for (std::size_t i = 0; i < c.quantities.size(); ++i) {
      // Separate ids keep the quantities on separate lines, which is what makes "1" and "1" a test
      // of the sum across lines.
      const std::string id = "p" + std::to_string(i);
      Cart().AddItem(PaneProduct(id, "Line " + id));
      Cart().SetQuantity(id, decimal::Decimal::Parse(c.quantities[i]).value());
    }
    Frame();
    EXPECT_TRUE(Shows(c.pill)) << c.pill;
    EXPECT_FALSE(Shows("No items yet"));
  }
}

// The cart pane is 40 % of the window: 1424 dp leaves a line 519 dp, 1425 dp
// one of 520 dp, once the card's insets and the scrollbar's strip are off.
TEST_F(CartPaneTest, LinesAreFullFrom520DpAndCompactBelow) {
  // 40 % of 1425 dp is 570; the side insets of 20 dp each leave 530, and the scrollbar's strip
  // takes the last 10 to reach 520.
  for (auto [width, full] : {std::pair{1424, false}, std::pair{1425, true}}) {
    SCOPED_TRACE(width);
    OpenAt(width);
    Cart().Clear();
    Cart().AddItem(PaneProduct("p1", "Jollof"));
    Cart().SetQuantity("p1", decimal::Decimal(2));
    Frame();
    EXPECT_EQ(Shows("₦1,250.5 × 2  ·  ₦2,501"), !full) << "the compact price line";
    // Each form is expected at one width and ruled out at the other, so a line drawn in both
    // forms, or in neither, fails.
    EXPECT_EQ(Shows("₦1,250.5 × 2") && Shows("₦2,501"), full) << "the full line's two figures";
    // A compact line's quantity box shows the figure alone, and tells its
    // caption to assistive technology.
    EXPECT_EQ(Shows("Quantity · Edit"), full);
    EXPECT_EQ(Shows("Whole numbers only"), full);
    const auto& areas = driver_->Record().areas;
    EXPECT_EQ(std::any_of(areas.begin(), areas.end(),
                          [](const toolkit::RecordedArea& a) { return a.description == "Quantity · Edit"; }),
              !full);
  }
}

TEST_F(CartPaneTest, OptionsLineAndHints) {
  OpenAt(1280);
  const checkout::SelectedOption cheese{.OptionID = "o1", .Name = "Cheese", .Quantity = decimal::Decimal(1)};
  const checkout::SelectedOption twice[] = {cheese, cheese};
  checkout::SearchResult rice = PaneProduct("rice", "Rice", "3");
  rice.AllowFractions = true;
  Cart().AddConfiguredItem(PaneProduct("pizza", "Pizza", "10"), decimal::Decimal(10), twice);
  Cart().AddItem(rice);
  Frame();
  EXPECT_TRUE(Shows("Cheese · Cheese")) << "an option chosen twice shows twice";
  // At 1280 dp the lines are compact. That form leaves out "Whole numbers only" but still tells
  // that a product may be sold in fractions.
  EXPECT_TRUE(Shows("Decimals OK · e.g. 0.5"));
  EXPECT_EQ(Texts("Cheese").size(), 0u);
  // The plain line has no options line between its name and price.
  EXPECT_EQ(Texts("Rice").size(), 1u);
}

TEST_F(CartPaneTest, StripesFollowTheCartOrderWhenScrolled) {
  OpenAt(1280);
  // Twelve lines are more than the 800 dp window can show, so the list has something to scroll.
  for (int i = 0; i < 12; ++i) Cart().AddItem(PaneProduct("p" + std::to_string(i), "Line " + std::to_string(i)));
  Frame();
  // The cart is on the right, so a point 100 px in from the right edge and halfway down lies over
  // its lines.
  const toolkit::Point middle = {driver_->SizePx().x - 100, driver_->SizePx().y / 2};
  for (int turn = 0; turn < 5; ++turn) driver_->Wheel(middle, {.y = 3});
  Frame();
  const toolkit::Color stripe = components::P(driver_->theme()).SurfaceSubtle;
  int checked = 0;
  for (int i = 0; i < 12; ++i) {
    for (const toolkit::DrawnItem* name : Texts("Line " + std::to_string(i))) {
      // A line counts as striped when a fill of the stripe's colour contains the top left corner
      // of its name.
      const bool striped = std::any_of(
          driver_->Record().items.begin(), driver_->Record().items.end(), [&](const toolkit::DrawnItem& item) {
            return item.kind == toolkit::DrawnItem::Kind::kFill && item.color == stripe &&
                   item.rect.Contains({name->rect.x0, name->rect.y0});
          });
      EXPECT_EQ(striped, i % 2 == 0) << "line " << i;
      ++checked;
    }
  }
  // The loop above checks nothing for a name that was not drawn, so this makes sure that names
  // were found at all.
  EXPECT_GT(checked, 1);
  EXPECT_FALSE(Shows("Line 0")) << "scrolled past the first lines";
}

// In the small windows a till runs in, the cart shows at least five lines
// whole, each with its name, its quantity steps and its Remove.
TEST_F(CartPaneTest, ASmallWindowShowsSeveralCartLinesWhole) {
  for (const testing::SmallWindow& c : testing::kSmallWindows) {
    SCOPED_TRACE(c.name);
    Open({.sizeDp = c.sizeDp, .idle = true});
    Cart().Clear();
    for (int i = 0; i < 8; ++i) Cart().AddItem(PaneProduct("p" + std::to_string(i), "Line " + std::to_string(i)));
    Frame();
    // A rectangle is whole when clipping leaves it unchanged.
    const auto whole = [](const toolkit::Rect& r, const toolkit::Rect& clip) { return clip.Intersect(r) == r; };
    int shown = 0;
    for (int i = 0; i < 8; ++i) {
      const std::vector<const toolkit::DrawnItem*> names = Texts("Line " + std::to_string(i));
      if (names.size() != 1 || !whole(names[0]->rect, names[0]->clip)) continue;
      const auto& areas = driver_->Record().areas;
      const int rowY = names[0]->rect.y0;
      // The line's own controls: the areas level with its name, below the line before.
      const auto controls = std::count_if(areas.begin(), areas.end(), [&](const toolkit::RecordedArea& a) {
        // With a name from y 100 to 120, an area from 90 to 134 counts. One that ends at 110
        // belongs to the line before, and one that starts at 150 is too low.
        return a.rect.y0 <= rowY + 40 && a.rect.y1 >= names[0]->rect.y1 && a.rect.Height() >= 44;
      });
      // Adds 1 for a line with at least three such areas, enough for the two quantity steps and
      // Remove.
      shown += controls >= 3;
    }
    EXPECT_GE(shown, 5);
  }
}

}  // namespace
}  // namespace qb::register_panel
