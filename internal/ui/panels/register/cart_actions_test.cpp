/*
 * Drives the register panel through its drawn controls and keys and checks the cart, the flash and
 * the search error that result. Most tests seed the cart directly, draw a frame so the line
 * buttons exist, then tap or type as a cashier would. Adds go through the panel and must settle,
 * because each one passes a background options lookup. Time is moved by hand on the driver's
 * steady clock, which lets the tests hit the armed windows and flash deadlines exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::Probe;

// The stock side of a product. The available amount is text, as the search result carries it, so a
// case can also hold an amount that does not parse.
struct Stock {
  std::string available;
  bool onDemand = false;
  checkout::StockStatus status = checkout::StockStatus::kInStock;
};

// A product at a fixed price with VariablePrice left unset, so an add goes straight to the cart
// unless options are stored for its id.
checkout::SearchResult Product(std::string id, std::string name, Stock stock = {}, bool fractions = false) {
  return {.PublicID = std::move(id),
          .Name = std::move(name),
          .Price = "2.50",
          .Currency = "NGN",
          .StockStatus = stock.status,
          .AvailableStock = std::move(stock.available),
          .OnDemand = stock.onDemand,
          .AllowFractions = fractions};
}

// The register at a small window, its cart driven through the cart pane.
class CartActionsTest : public testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    Open({.idle = true});
  }
  checkout::Cart& Cart() { return *module_->Cart(); }
  // Adds as the panel does, stock rules and lookup included. Without Settle the line would not be
  // in the cart yet when the test looks.
  void Ring(const checkout::SearchResult& product) {
    Probe::Add(*panel_, product);
    Settle();
  }
  // The cart in its own line order as "id×quantity", so one comparison covers order, merging and
  // amounts: two Colas on one line read "p1×2".
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const checkout::CartItem& line : Cart().Items()) lines.push_back(line.ProductID + "×" + line.Quantity.String());
    return lines;
  }
  // A click on a control of the drawn pane, and the frame that acts on it.
  void Tap(toolkit::Clickable* button) {
    // A fatal assertion in a helper ends only the helper, so the test goes on after a missing
    // button, already marked as failed.
    ASSERT_NE(button, nullptr);
    ClickArea(button);
    Frame();
    Frame();
  }
  std::string Flash() { return Probe::ActionFlash(*panel_); }
  bool Drawn(const void* owner) {
    // Looks in the recorded frame for an area owned by the control. An empty rectangle does not
    // count as drawn.
    const auto& areas = driver_->Record().areas;
    return std::any_of(areas.begin(), areas.end(), [&](const auto& a) { return a.owner == owner && !a.rect.Empty(); });
  }
  std::string SearchError() { return Probe::Feed(*panel_).searchError(); }
};

TEST_F(CartActionsTest, StockRulesOfTheAdd) {
  struct Case {
    const char* name;
    Stock stock;
    int before;  // units already in the cart, over two lines when two or more
    bool added;
    const char* error;
  };
  // The pair at 3 available marks the edge: 2 in the cart take one more, 3 take none. The
  // on-demand case ignores both its status and its amount, and the amount that is no number sets
  // no limit.
  for (const Case& c : std::initializer_list<Case>{
           {"out of stock", {.available = "0", .status = checkout::StockStatus::kOutOfStock}, 0, false,
            "Soda is out of stock"},
           {"on demand though out", {.available = "0", .onDemand = true, .status = checkout::StockStatus::kOutOfStock},
            5, true, ""},
           {"available reached", {.available = "3"}, 3, false, "Soda has reached available stock"},
           {"available left", {.available = "3"}, 2, true, ""},
           {"unparsable stock", {.available = "plenty"}, 9, true, ""}}) {
    SCOPED_TRACE(c.name);
    Cart().Clear();
    Probe::Feed(*panel_).setSearchErr("");
    const checkout::SearchResult soda = Product("soda", "Soda", c.stock);
    // Earlier units on a configured line of their own and on the plain line.
    for (int i = 0; i < c.before; ++i) {
      // The first unit gets an option and so a line of its own. Three units become lines of 1 and
      // 2, which reach the limit of 3 only when the rule sums the product's lines.
      if (i == 0) {
        const checkout::SelectedOption ice{.OptionID = "o1", .Name = "Ice", .Quantity = decimal::Decimal(1)};
        Cart().AddConfiguredItem(soda, decimal::Decimal(2), std::span(&ice, 1));
      } else {
        Cart().AddItem(soda);
      }
    }
    Ring(soda);
    EXPECT_EQ(Cart().QuantityForProduct("soda"), decimal::Decimal(c.before + (c.added ? 1 : 0)));
    EXPECT_EQ(SearchError(), c.error);
  }
}

TEST_F(CartActionsTest, AnOptionsLookupThatFailsAddsNothing) {
  // Options that are not valid JSON make the lookup itself fail, so the error comes back through
  // the background task and not from the stock rules.
  StoreOptions("bad", "{not json");
  Ring(Product("bad", "Broken"));
  EXPECT_TRUE(Cart().IsEmpty());
  EXPECT_THAT(SearchError(), ::testing::StartsWith("Could not load product options: decode product bad options"));

  // Options to choose wait for the configurator: no half-made line.
  StoreOptions("pizza", R"({"g1":{"name":"Size","options":[{"id":"o1","name":"Large","price":"2"}]}})");
  Ring(Product("pizza", "Pizza"));
  EXPECT_TRUE(Cart().IsEmpty());
  // The error of the failed product before is wiped as the configurator takes over.
  EXPECT_EQ(SearchError(), "");
}

TEST_F(CartActionsTest, AddsDuringALookupAllFollowInOrder) {
  // Only a frame follows, not Settle, so the lookup is still running when the next adds arrive and
  // they have to queue.
  Probe::Add(*panel_, Product("p1", "Cola"));
  Frame();
  EXPECT_TRUE(Probe::Feed(*panel_).loadingOptions());
  Probe::Add(*panel_, Product("p2", "Coffee"));
  // A scan found while the lookup runs joins the same queue.
  Probe::Feed(*panel_).queueScan(Product("p3", "Cocoa"));
  Probe::Add(*panel_, Product("p1", "Cola"));
  Settle();
  // Four adds give three lines: the second Cola joins the first one's line, which keeps its place
  // at the front.
  EXPECT_THAT(Lines(), ElementsAre("p1×2", "p2×1", "p3×1"));
  EXPECT_TRUE(Shows("Added Cocoa · 1 in cart")) << "each add flashes its product";
}

TEST_F(CartActionsTest, PlusAndMinus) {
  struct Case {
    const char* start;
    bool fractions;
    std::string available;
    int delta;
    const char* after;
    const char* flash;
  };
  // Covers the edges of a step: minus on a fractional line stops above zero, plus up to the limit
  // passes, and plus beyond it flashes. With 2.5 available, 2 cannot become 3.
  for (const Case& c : std::initializer_list<Case>{
           {"2", false, "", -1, "1", ""},
           {"1.5", true, "", -1, "0.5", ""},
           {"1", false, "", 1, "2", ""},
           {"2", false, "2", 1, "2", "Available stock reached for Soda"},
           {"2", false, "2.5", 1, "2", "Available stock reached for Soda"},
           {"2", false, "3", 1, "3", ""}}) {
    SCOPED_TRACE(std::string(c.start) + (c.delta > 0 ? " plus" : " minus"));
    Cart().Clear();
    Cart().AddItem(Product("soda", "Soda", {.available = c.available}, c.fractions));
    // Set on the cart itself, past the panel's rules, so each case starts from its exact quantity.
    Cart().SetQuantity("soda", decimal::Decimal::Parse(c.start).value());
    Frame();
    driver_->Steady().Advance(6s);  // no earlier flash left
    Tap(c.delta > 0 ? Probe::PlusButton(*panel_, 0) : Probe::MinusButton(*panel_, 0));
    EXPECT_THAT(Lines(), ElementsAre(std::string("soda×") + c.after));
    EXPECT_EQ(Flash(), c.flash);
  }
  // At one and below, minus is drawn disabled: nothing to tap.
  for (const char* start : {"1", "0.5"}) {
    Cart().SetQuantity("soda", decimal::Decimal::Parse(start).value());
    Frame();
    EXPECT_FALSE(Drawn(Probe::MinusButton(*panel_, 0))) << start;
    EXPECT_TRUE(Drawn(Probe::PlusButton(*panel_, 0))) << start;
  }
}

TEST_F(CartActionsTest, TypedQuantities) {
  struct Case {
    const char* name;
    bool fractions;
    std::string available;
    std::vector<std::string> keystrokes;  // one a frame, then Enter
    const char* after;
    const char* flash;
  };
  // In the 2.5 case the line ends at 2 because the first key was already applied while typing; the
  // full text is then refused. The 5 against a stock of 4 was never applied, so the 1 stays. Zero
  // and letters are dropped without a flash.
  for (const Case& c : std::initializer_list<Case>{
           {"whole", false, "", {"7"}, "7", ""},
           {"fraction", true, "", {"0", ".", "5"}, "0.5", ""},
           {"fraction on a whole line", false, "", {"2", ".", "5"}, "2", "Soda only accepts whole quantities"},
           {"beyond stock", false, "4", {"5"}, "1", "Available stock reached for Soda"},
           {"zero", false, "", {"0"}, "1", ""},
           {"text", false, "", {"a", "b"}, "1", ""}}) {
    SCOPED_TRACE(c.name);
    Cart().Clear();
    Cart().AddItem(Product("soda", "Soda", {.available = c.available}, c.fractions));
    Frame();
    // Longer than the 5 s a flash lasts, so a message from the case before cannot pass for this
    // one's.
    driver_->Steady().Advance(6s);
    Tap(Probe::QuantityButton(*panel_, 0));
    ASSERT_EQ(Probe::EditingQuantity(*panel_), 0);
    // The first key replaces the selected old figure. The others follow it because the editor
    // stays open from frame to frame.
    for (const std::string& key : c.keystrokes) Type(key);
    EXPECT_EQ(Probe::EditingQuantity(*panel_), 0) << "typing keeps the editor open";
    Press(toolkit::Key::kEnter);
    EXPECT_EQ(Probe::EditingQuantity(*panel_), -1) << "Enter closes the editor, applied or not";
    EXPECT_TRUE(Drawn(Probe::QuantityButton(*panel_, 0))) << "the box is drawn in display mode in the frame of the Enter";
    EXPECT_THAT(Lines(), ElementsAre(std::string("soda×") + c.after));
    EXPECT_EQ(Flash(), c.flash);
  }
}

TEST_F(CartActionsTest, AStepCommitsTheOpenEditFirst) {
  Cart().AddItem(Product("soda", "Soda"));
  Cart().AddItem(Product("tea", "Tea"));
  Frame();
  // The typed 5 is applied, then the cart is set to 2 behind the editor's back. The tap must bring
  // the 5 back before it steps, giving 4 or 6; stepping the line as it stood would give 1 or 3.
  for (auto [button, after] : {std::pair{&Probe::MinusButton, "soda×4"}, std::pair{&Probe::PlusButton, "soda×6"}}) {
    Tap(Probe::QuantityButton(*panel_, 0));
    Type("5");
    Frame();  // the line as typed, its minus now enabled
    // Another change: the editor now holds another value than the line.
    Cart().SetQuantity("soda", decimal::Decimal(2));
    Tap(button(*panel_, 0));
    EXPECT_THAT(Lines(), ElementsAre(after, "tea×1"));
    EXPECT_EQ(Probe::EditingQuantity(*panel_), -1);
  }
}

TEST_F(CartActionsTest, DeletingLines) {
  Cart().AddItem(Product("soda", "Soda"));
  Cart().AddItem(Product("tea", "Tea"));
  Frame();
  Tap(Probe::DeleteButton(*panel_, 0));
  EXPECT_THAT(Lines(), ElementsAre("tea×1")) << "a cart not sent loses the line at once";

  Cart().AddItem(Product("cake", "Cake"));
  // From here on the cart counts as sent, which turns the one-tap delete into the two-tap one.
  Cart().SetStationFired(true);
  Frame();
  Tap(Probe::DeleteButton(*panel_, 0));
  EXPECT_THAT(Lines(), ElementsAre("tea×1", "cake×1"));
  EXPECT_EQ(Flash(), "Tea was sent to the kitchen. Tap delete again to remove it.");
  // Lands exactly on the deadline, which no longer counts as inside the window, so the next tap
  // arms again.
  driver_->Steady().Advance(4s);
  Tap(Probe::DeleteButton(*panel_, 0));
  EXPECT_THAT(Lines(), ElementsAre("tea×1", "cake×1")) << "a tap after the window arms again";
  // Still within the line's window, so only the different key can keep the other line's tap from
  // deleting.
  driver_->Steady().Advance(3900ms);
  Tap(Probe::DeleteButton(*panel_, 1));
  EXPECT_THAT(Lines(), ElementsAre("tea×1", "cake×1")) << "another line's tap re-arms for that line";
  Tap(Probe::DeleteButton(*panel_, 1));
  EXPECT_THAT(Lines(), ElementsAre("tea×1"));

  // The only line of a sent order goes through the tab void, never here.
  Tap(Probe::DeleteButton(*panel_, 0));
  // Two quick taps would confirm a delete on a longer order; here each goes to the void dialog and
  // the line stays.
  Tap(Probe::DeleteButton(*panel_, 0));
  EXPECT_THAT(Lines(), ElementsAre("tea×1"));
}

TEST_F(CartActionsTest, TheTwoTapClearFallsBackWithoutInput) {
  Press(toolkit::Key::kF1);
  // The reset returns on an empty cart before it arms.
  EXPECT_FALSE(Probe::ClearArmed(*panel_)) << "an empty cart arms nothing";
  Cart().AddItem(Product("soda", "Soda"));
  Press(toolkit::Key::kF1);
  EXPECT_TRUE(Probe::ClearArmed(*panel_));
  EXPECT_EQ(Flash(), "Tap Clear again to reset this order");
  // The armed state's end has a frame of its own.
  Rest();
  ASSERT_TRUE(driver_->NextFrame());
  // The 4 s armed window plus the 100 ms margin. The prompt ends at the same moment, so one frame
  // serves both.
  EXPECT_EQ(*driver_->NextFrame(), driver_->Steady().SteadyNow() + 4100ms);
  driver_->Steady().Advance(4100ms);
  // Lays the panel out with no key or click, so the fall back can only come from the time that
  // passed.
  ASSERT_TRUE(driver_->Pump([&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }).value());
  EXPECT_FALSE(Probe::ClearArmed(*panel_));
  EXPECT_EQ(Flash(), "");
  Rest();
  EXPECT_FALSE(driver_->NextFrame()) << "nothing left to fall back";

  Press(toolkit::Key::kF1);
  // Inside the 4 s window, so the second press clears.
  driver_->Steady().Advance(3s);
  Press(toolkit::Key::kF1);
  EXPECT_TRUE(Cart().IsEmpty());
  EXPECT_EQ(Flash(), "Cart cleared");
  Rest();
  // The arming is gone with the clear; what is left is the 5 s "Cart cleared" flash and its 100 ms
  // margin.
  EXPECT_EQ(*driver_->NextFrame(), driver_->Steady().SteadyNow() + 5100ms);

  Cart().AddItem(Product("soda", "Soda"));
  Cart().SetStationFired(true);
  Press(toolkit::Key::kF1);
  Press(toolkit::Key::kF1);
  EXPECT_FALSE(Cart().IsEmpty()) << "a sent order is never cleared by two taps";
}

TEST_F(CartActionsTest, AFlashFromAnotherThreadShowsFromTheNextFrame) {
  // Joined before the checks, so both texts are handed over by then. The empty one must leave no
  // trace.
  std::thread([&] {
    Probe::FlashFromBackground(*panel_, "");
    Probe::FlashFromBackground(*panel_, "Void requested");
  }).join();
  EXPECT_EQ(Flash(), "") << "staged, not shown yet";
  Frame();
  EXPECT_EQ(Flash(), "Void requested");
  // At exactly 5 s the flash already reads as empty, without another frame.
  driver_->Steady().Advance(5s);
  EXPECT_EQ(Flash(), "");
}

TEST_F(CartActionsTest, TheCashierStampFollowsTheSignedInUser) {
  Cart().AddItem(Product("soda", "Soda"));
  Frame();
  EXPECT_EQ(Cart().Cashier(), "Ada");
  // Stands for a cart begun by somebody else; the frame after it must not restamp it with the
  // signed-in user.
  Cart().SetCashier("Grace");
  Frame();
  EXPECT_EQ(Cart().Cashier(), "Grace") << "another cashier's cart keeps its name";
  Cart().SetCashier("ada@shop.co");
  Frame();
  EXPECT_EQ(Cart().Cashier(), "Ada") << "the user's own e-mail, whatever its case, gives way to the name";
}

}  // namespace
}  // namespace qb::register_panel
