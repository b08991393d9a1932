/*
 * Checks the catalogue pane at three levels. Plain table tests cover the width and text helpers.
 * The fixture tests stage feed, cart and flash state through a probe, draw a frame, and read back
 * the recorded texts, colours, areas and images. The steady register tests compare or walk a whole
 * register at a fixed size, to show that layout holds still, names stay readable and the keyboard
 * leaves the cards alone. Staged state is visible in the record once a frame has been drawn.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/print/render/png.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/catalogue/catalogue_texts.h"
#include "internal/ui/panels/register/pane_widths.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/toolkit/testing/area_moves.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using checkout::SearchResult;
using checkout::StockStatus;

// Widths are given in dp and turned into pixels before the call, so the floors grow with the
// density while the shares apply to the pixels. Fractions are dropped: 40 % of 1099 is 439.6 and
// gives 439.
TEST(PaneWidthsTest, TheCartPaneTakesFortyPercentBetweenItsFloorAndSeventyPercent) {
  struct Case {
    int widthDp;
    float density;
    int cartPx;
  } cases[] = {
      {500, 1, 350},    // the 70 % cap under the 360 dp floor
      {800, 1, 360},    // the 360 dp floor
      {899, 1, 360},    {905, 1, 362},  // 40 % passes the floor at 900 dp
      {1000, 1, 400},   // 40 %
      {1099, 1, 439},   {1100, 1, 440},  // from 1100 dp the floor is 420 dp, under 40 % there
      {1400, 1, 560},
      {1000, 2, 800},   // 40 % of 2000 px beats 720 px
      {1099, 2, 879},   {1100, 2, 880},
      {1040, 1.5f, 624},  // 40 % of 1560 px beats 540 px
  };
  for (const Case& c : cases) {
    const toolkit::Metric metric{c.density, c.density};
    const int width = static_cast<int>(static_cast<float>(c.widthDp) * c.density);
    EXPECT_EQ(CartPaneWidth(width, metric), c.cartPx) << c.widthDp << " dp at " << c.density;
  }
}

// The limit is compared in unrounded dp: 1519 px at density 2 is 759.5 dp and still gets the
// narrow column.
TEST(PaneWidthsTest, TheCategoryColumnNarrowsBelow760Dp) {
  struct Case {
    int panelPx;
    float density;
    float columnDp;
  } cases[] = {{759, 1, 136}, {760, 1, 180}, {1519, 2, 136}, {1520, 2, 180}};
  for (const Case& c : cases) {
    EXPECT_EQ(CategoryColumnDp(c.panelPx, {c.density, c.density}), c.columnDp) << c.panelPx << " px";
  }
}

// Both units round down, so one second short of an hour reads 59 minutes. Hours are not turned
// into days, as the 72 h case shows.
TEST(CatalogueTextsTest, TheLastSyncCountsMinutesThenHours) {
  struct Case {
    clock::Duration elapsed;
    const char* text;
  } cases[] = {{0s, "just now"},   {59s, "just now"},         {60s, "1m ago"}, {59min + 59s, "59m ago"},
               {1h, "1h ago"},     {72h, "72h ago"}};
  for (const Case& c : cases) EXPECT_EQ(LastSyncText(c.elapsed), c.text);
}

// Trailing zeros go from both price and quantity, but only the price gets a thousands separator:
// 1250.50 becomes 1,250.5 while 1500 in the cart stays 1500. A zero quantity drops the cart part,
// and a variable price replaces the amount.
TEST(CatalogueTextsTest, ThePriceLineShowsMoneyAtItsShortestAndWhatTheCartHolds) {
  const SearchResult priced{.Name = "Cola", .Price = "1250.50", .Currency = "NGN"};
  const SearchResult variable{.Name = "Cheese", .Price = "0", .Currency = "NGN", .VariablePrice = true};
  struct Case {
    const SearchResult& product;
    const char* inCart;
    const char* line;
  } cases[] = {{priced, "0", "₦1,250.5"},
               {priced, "1.50", "₦1,250.5 · 1.5 in cart"},
               {priced, "1500", "₦1,250.5 · 1500 in cart"},
               {variable, "2", "Enter price · 2 in cart"},
               {variable, "0", "Enter price"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ProductPriceLine(c.product, *decimal::Decimal::Parse(c.inCart)), c.line);
  }
}

// AvailableStock is "0" in each case, so the colour cannot come from the count. A status cast from
// 7 gets the success colour, and on-demand outweighs being out of stock.
TEST(CatalogueTextsTest, TheStockColourFollowsOnDemandAndTheStockClassAlone) {
  struct Case {
    bool onDemand;
    StockStatus status;
    toolkit::Color color;
  } cases[] = {{false, StockStatus::kInStock, components::StatusSuccess},
               {false, StockStatus::kLowStock, components::StatusWarning},
               {false, StockStatus::kOutOfStock, components::StatusDanger},
               {false, static_cast<StockStatus>(7), components::StatusSuccess},
               {true, StockStatus::kOutOfStock, components::StatusSuccess}};
  for (const Case& c : cases) {
    EXPECT_EQ(StockLineColor({.StockStatus = c.status, .AvailableStock = "0", .OnDemand = c.onDemand}), c.color);
  }
}

// The pane's states over the staged state, without backend work.
class CataloguePaneTest : public testing::RegisterTest {
 protected:
  // The base fixture is set up first, since Open builds on it.
  void SetUp() override {
    RegisterTest::SetUp();
    Open({.idle = true});
  }
  // Finds the first text item that matches exactly, or null. The pointer leads into the driver's
  // record, so it is looked up again after each new frame.
  const toolkit::DrawnItem* Text(std::string_view text) const {
    for (const auto& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) return &item;
    }
    return nullptr;
  }
  CatalogueFeed& Feed() { return testing::Probe::Feed(*panel_); }
};

// Results, a missed barcode and a running search are staged together, then taken away one at a
// time, so each step uncovers the next state in the order of precedence.
TEST_F(CataloguePaneTest, TheResultsAreaShowsTheFirstStateThatApplies) {
  testing::Probe::Show(*panel_, {}, {{.PublicID = "p1", .Name = "Cola", .Price = "2", .Currency = "NGN"}});
  Feed().setBarcodeMiss("777");
  Feed().startSearch("cola");
  Frame();
  EXPECT_TRUE(Shows("Loading products..."));
  EXPECT_FALSE(Shows("Cola"));

  // Results and an error arrive in one call, which also ends the search: this is the case where
  // the pane has to choose between cards and the error.
  Feed().stageResults({{.PublicID = "p1", .Name = "Cola", .Price = "2", .Currency = "NGN"}},
                      "browse local checkout catalog: disk I/O error");
  Frame();
  EXPECT_FALSE(Shows("Loading products..."));
  ASSERT_NE(Text("browse local checkout catalog: disk I/O error"), nullptr);
  EXPECT_EQ(Text("browse local checkout catalog: disk I/O error")->color, components::StatusDanger);
  EXPECT_FALSE(Shows("Cola")) << "the error wins over results";

  // Clearing the error alone brings back the cards staged with it; the barcode miss is still set,
  // yet stays hidden behind them.
  Feed().setSearchErr("");
  Frame();
  EXPECT_TRUE(Shows("Cola"));
  EXPECT_FALSE(Shows("No product found for barcode 777"));

  // With the results gone, the miss set at the start finally shows, and clearing it leaves the
  // general message.
  Feed().stageResults({}, "");
  Frame();
  EXPECT_TRUE(Shows("No product found for barcode 777"));
  Feed().setBarcodeMiss("");
  Frame();
  EXPECT_TRUE(Shows("No products match this view"));
}

// Adding the same product twice must come out as one quantity of 2 on its card, not as two
// separate entries.
TEST_F(CataloguePaneTest, CardsShowPriceWhatTheCartHoldsAndTheStockInItsColour) {
  const SearchResult cola{.PublicID = "p1", .Name = "Cola", .Price = "2.50", .Currency = "NGN",
                          .Category = "Cold", .StockStatus = StockStatus::kLowStock, .AvailableStock = "3"};
  const SearchResult cheese{.PublicID = "p2", .Name = "Cheese", .Price = "0", .Currency = "NGN",
                            .StockStatus = StockStatus::kOutOfStock, .VariablePrice = true};
  testing::Probe::Show(*panel_, {}, {cola, cheese});
  module_->Cart()->AddItem(cola);
  module_->Cart()->AddItem(cola);
  Frame();
  EXPECT_TRUE(Shows("₦2.5 · 2 in cart"));
  EXPECT_TRUE(Shows("Cold"));
  ASSERT_NE(Text("Low stock · 3 left"), nullptr);
  EXPECT_EQ(Text("Low stock · 3 left")->color, components::StatusWarning);
  EXPECT_TRUE(Shows("Enter price"));
  ASSERT_NE(Text("Out of stock"), nullptr);
  EXPECT_EQ(Text("Out of stock")->color, components::StatusDanger);
  // One card per row, each at least 56 dp tall, at either density.
  for (float density : {1.0f, 2.0f}) {
    driver_->SetDensity(density);
    Frame();
    const auto& areas = driver_->Record().areas;
    // Minus one means no card has been measured yet at this density; the second card is then
    // compared with the first. An equal left edge shows that they are stacked in one column.
    int left = -1;
    for (int i = 0; i < 2; ++i) {
      auto area = std::find_if(areas.begin(), areas.end(), [&](const toolkit::RecordedArea& a) {
        // A card's area is recognised by the button that owns it, so the check does not depend on
        // drawing order.
        return a.owner == testing::Probe::ResultButton(*panel_, i);
      });
      ASSERT_NE(area, areas.end());
      EXPECT_GE(area->rect.Height(), static_cast<int>(56 * density));
      if (left >= 0) {
        EXPECT_EQ(area->rect.x0, left);
      }
      left = area->rect.x0;
    }
  }
}

// One staged category yields two rows: "All products" comes on top of those given and starts as
// the active one.
TEST_F(CataloguePaneTest, TheCategoryColumnAppearsWithItsCategoriesAndTheClearButtonWithText) {
  EXPECT_FALSE(Shows("All products")) << "before any categories";
  testing::Probe::Show(*panel_, {{.ID = 3, .Name = "Cold", .Slug = "cold", .ChildIDs = {}}}, {});
  Frame();
  ASSERT_NE(Text("All products"), nullptr);
  EXPECT_EQ(Text("All products")->color, components::BrandPrimary) << "the active row";
  EXPECT_EQ(Text("Cold")->color, components::P(driver_->theme()).TextSecondary);

  // The button is found by its description among the recorded areas, as it has no text of its own
  // to look for.
  auto clearButtonShown = [&] {
    return std::any_of(driver_->Record().areas.begin(), driver_->Record().areas.end(),
                       [](const toolkit::RecordedArea& a) { return a.description == "Clear product search"; });
  };
  Type("   ");
  EXPECT_FALSE(clearButtonShown()) << "spaces alone";
  Type("x");
  Frame();
  EXPECT_TRUE(clearButtonShown());
}

TEST_F(CataloguePaneTest, TheRefreshControlShowsDotsWhileSyncingAndTheNoticeStripItsFlashOrTheOptionsLookup) {
  // Counts the icons in the whole frame, so the expected 1 means that the refresh glyph is drawn
  // and that nothing else here uses an icon.
  auto icons = [&] {
    return std::count_if(driver_->Record().items.begin(), driver_->Record().items.end(),
                         [](const toolkit::DrawnItem& i) { return i.kind == toolkit::DrawnItem::Kind::kIcon; });
  };
  EXPECT_EQ(icons(), 1) << "the refresh glyph decodes";
  EXPECT_FALSE(Shows("..."));
  // The frame is drawn before Settle lets the sync finish, which catches the control while it is
  // still syncing.
  panel_->Refresh();
  Frame();
  ASSERT_NE(Text("..."), nullptr);
  EXPECT_EQ(Text("...")->color, components::BrandPrimary);
  Settle();
  EXPECT_FALSE(Shows("..."));

  testing::Probe::SetScanFlash(*panel_, "Added Cola · 1 in cart");
  Frame();
  ASSERT_NE(Text("Added Cola · 1 in cart"), nullptr);
  EXPECT_EQ(Text("Added Cola · 1 in cart")->color, components::StatusSuccess);
  // Lands on the deadline itself, where the pane's strict comparison keeps the flash. The 100 ms
  // below then go past it, matching the margin the pane adds to its wake-up.
  driver_->Steady().Advance(2500ms);
  Frame();
  EXPECT_TRUE(Shows("Added Cola · 1 in cart")) << "until the deadline itself";
  ASSERT_TRUE(driver_->NextFrame().has_value()) << "a frame is due for the flash to go";
  driver_->Steady().Advance(100ms);
  Frame();
  EXPECT_FALSE(Shows("Added Cola · 1 in cart"));

  // A product's options being looked up take the strip's place.
  testing::Probe::SetScanFlash(*panel_, "Added Tea · 1 in cart");
  // The steady clock stands still through the lookup, so the flash is still within its time and
  // returns when the lookup ends.
  Feed().setOptionsLookup("p1");
  Frame();
  EXPECT_TRUE(Shows("Loading options..."));
  EXPECT_FALSE(Shows("Added Tea · 1 in cart"));
  Feed().setOptionsLookup("");
  Frame();
  EXPECT_FALSE(Shows("Loading options..."));
  EXPECT_TRUE(Shows("Added Tea · 1 in cart"));
}

TEST_F(CataloguePaneTest, TheThumbnailLaysTheCachedImageOverItsInitials) {
  // A picture twice as wide as it is high makes covering the square differ from fitting inside it:
  // fitting would give 48 x 24.
  print::Image picture = *print::Image::New(40, 20, {200, 30, 30, 255});
  const auto png = *print::encodePNG(picture);
  server_->On("GET", "/cola.png", [body = std::string(png.begin(), png.end())](const fakes::RecordedRequest&) {
    return fakes::Reply{.body = body, .content_type = "image/png"};
  });
  testing::Probe::Show(*panel_, {},
                       {{.PublicID = "p1", .Name = "Cola Zero", .ImageURL = server_->BaseUrl() + "/cola.png"},
                        {.PublicID = "p2", .Name = "Tea"}});
  // Laying out the card asks the cache for the picture and starts the download, so this first
  // frame has the initials alone.
  Frame();
  EXPECT_TRUE(Shows("CZ")) << "the initials while the image loads";
  const toolkit::DrawnItem* image = nullptr;
  // The download finishes in its own time, so frames are drawn until an image item turns up. The
  // loop stops at that frame, which keeps the pointer within the current record for the checks
  // below.
  ASSERT_TRUE(testsupport::Eventually([&] {
    Frame();
    for (const auto& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kImage) image = &item;
    }
    return image != nullptr;
  }));
  // 40 x 20 covers 48 x 48 at a scale of 2.4: 96 x 48, centred.
  EXPECT_EQ(image->rect.Width(), 96);
  EXPECT_EQ(image->rect.Height(), 48);
  // The picture is 96 px wide but its clip is 48, so 24 px are cut off at each side.
  EXPECT_EQ(image->clip.Width(), 48);
  EXPECT_TRUE(Shows("CZ")) << "the initials stay beneath";
  // The second product has no image URL and keeps its initial.
  EXPECT_TRUE(Shows("T"));
}

// The register at 1024 x 768 with products on show and a line in the cart,
// as the cashier's hand meets it.
class SteadyRegisterTest : public testing::RegisterTest {
 protected:
  // Suya is put in the cart up front, so later tests find one card with a cart quantity and five
  // without. The last frame, drawn once things have settled, is the one MovesAfter compares
  // against.
  void SetUp() override {
    RegisterTest::SetUp();
    Open({.sizeDp = {1024, 768}, .idle = true});
    std::vector<SearchResult> products;
    for (const char* name : {"Chapman", "Cake (by weight)", "Cola", "Suya", "Zobo", "Puff-puff"}) {
      products.push_back({.PublicID = name, .Name = name, .Price = "1500", .Currency = "NGN"});
    }
    testing::Probe::Show(*panel_, {{.ID = 1, .Name = "Drinks", .Slug = "drinks", .ChildIDs = {}}}, products);
    module_->Cart()->AddItem(products[3]);
    Settle();
    Frame();
  }
  CatalogueFeed& Feed() { return testing::Probe::Feed(*panel_); }
  // What moved, over the 3 s of frames after `act`, of what the frame
  // before it drew.
  std::vector<std::string> MovesAfter(const std::function<void()>& act) {
    // Copied, because the frames drawn after the act replace the driver's record.
    const toolkit::DrawRecord before = driver_->Record();
    act();
    return toolkit::testing::MovesOver(
        *driver_, [&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }, before, 3s);
  }
};

// The cashier taps on at the pace of the sale: a tap, the flash it brings
// (however long the product's name) and an options lookup move no card,
// category or cart control.
TEST_F(SteadyRegisterTest, NothingMovesUnderTheCashiersFingerAfterATapOrANotice) {
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  // The cases run one after another on the same register, so each starts from what the last one
  // left, such as the Chapman line from the tap.
  const Case cases[] = {
      {"a tap on a card", [&] { ClickArea(testing::Probe::ResultButton(*panel_, 0)); }},
      {"a flash", [&] { testing::Probe::SetScanFlash(*panel_, "Added Cola · 1 in cart"); }},
      {"a flash on several lines",
       [&] {
         // Long enough to wrap, so the notice outgrows the one line reserved for it and has to lie
         // over the cards without pushing them down.
         testing::Probe::SetScanFlash(
             *panel_, "Added Jollof rice with fried plantain, coleslaw, two pieces of chicken and a bottle of zobo "
                      "from the family tray menu · 1 in cart");
       }},
      {"options looked up", [&] { Feed().setOptionsLookup("Cola"); }},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(MovesAfter(c.act), ::testing::IsEmpty()) << c.name;
    // Ends a lookup, if the case began one, so that the next flash is not hidden behind it.
    Feed().setOptionsLookup("");
    Settle();
  }
  // Suya comes from SetUp and Chapman from the tap in the first case; the flashes and the lookup
  // ring up nothing.
  EXPECT_EQ(TakeRung(), (std::vector<std::string>{"Suya×1", "Chapman×1"})) << "the tap landed on its card";
}

// In the small windows a till runs in, a card keeps room for its name,
// which wraps between words, and its figures read whole.
TEST_F(SteadyRegisterTest, ASqueezedCardKeepsItsNameReadableAndItsFiguresWhole) {
  const std::vector<std::string> names = {"Chapman", "Cake (by weight)", "Puff-puff"};
  for (const testing::SmallWindow& c : testing::kSmallWindows) {
    SCOPED_TRACE(c.name);
    driver_->SetSize(c.sizeDp);
    Frame();
    std::vector<std::string> lines;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText) lines.push_back(item.text);
    }
    for (const std::string& name : names) {
      // Each word between spaces has to appear whole within one drawn text, so "Cake (by weight)"
      // may break into "Cake", "(by" and "weight)" but not inside any of them. "Puff-puff" counts
      // as a single word.
      std::istringstream words(name);
      for (std::string word; words >> word;) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(word) != std::string::npos; }))
            << "\"" << word << "\" of " << name << " on one line";
      }
    }
    // The first text belongs to Suya, the one in the cart, and the second to the other cards; both
    // must be drawn unbroken in each window.
    EXPECT_TRUE(Shows("₦1,500 · 1 in cart"));
    EXPECT_TRUE(Shows("₦1,500"));
  }
}

// Tab walks the register's controls, and Enter at a card would ring it up
// again: the cards are the pointer's, and Enter stays the scan field's.
TEST_F(SteadyRegisterTest, TheKeyboardNeverRingsUpAProductByItsCard) {
  // Empties the cart of the line SetUp added, so whatever is found at the end was rung up by the
  // keys pressed here.
  module_->Cart()->Clear();
  const auto& areas = driver_->Record().areas;
  const auto stops = std::count_if(areas.begin(), areas.end(), [](const toolkit::RecordedArea& a) { return a.focusable; });
  // One press more than there are focusable areas takes the focus through each stop and round to
  // the start, wherever it began.
  for (long i = 0; i <= stops; ++i) {
    Press(toolkit::Key::kTab);
    for (int card = 0; card < 6; ++card) {
      // Enter is pressed just when a card holds the focus. If none ever does, no Enter is sent and
      // the cart stays empty.
      if (!testing::Probe::ResultButton(*panel_, card)->Focused()) continue;
      Press(toolkit::Key::kEnter);
      Settle();
    }
  }
  EXPECT_TRUE(TakeRung().empty());
}

}  // namespace
}  // namespace qb::register_panel
