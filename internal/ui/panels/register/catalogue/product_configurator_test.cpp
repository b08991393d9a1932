/*
 * Tests the product configurator at two levels. The first tests drive a bare ProductConfigurator
 * through Open, toggle and validate, with groups built by small helpers and no frames drawn. The
 * RegisterConfiguratorTest ones open it inside a register panel, click and press keys across
 * frames, and check the drawn text and the cart. There the order matters: a click or clock change
 * takes effect in the frames run after it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/ui/panels/register/catalogue/product_configurator.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using ::testing::ElementsAre;
using testing::Probe;

// Options start available and without stock tracking, so a test that needs another state sets
// those fields itself.
checkout::ProductOption Option(std::string id, std::string name, std::string price = "") {
  return {.ID = std::move(id), .Name = std::move(name), .Price = std::move(price), .Available = true};
}

// The ID doubles as the name, so error texts can be matched against it. Three available options
// mean that Open preselects nothing, even for a required single choice, unless a test makes two of
// them unavailable.
checkout::ProductOptionGroup Group(std::string id, bool required, std::int64_t min, std::int64_t max) {
  return {.ID = id,
          .Name = id,
          .Required = required,
          .MinSelect = min,
          .MaxSelect = max,
          .Options = {Option("a", "A", "1"), Option("b", "B", "2"), Option("c", "C")}};
}

checkout::SearchResult Fixed(std::string price = "10") {
  return {.PublicID = "p", .Name = "Pizza", .Price = std::move(price), .Currency = "NGN"};
}

// The price of "0" differs from the minimums used here, which shows whether the field opened at
// the minimum or at the price.
checkout::SearchResult Variable(std::string minimum, std::string maximum) {
  return {.PublicID = "p",
          .Name = "Gift",
          .Price = "0",
          .Currency = "NGN",
          .VariablePrice = true,
          .MinimumPrice = std::move(minimum),
          .MaximumPrice = std::move(maximum)};
}

// Lists the selected keys in group and option order, whatever order they were picked in, so the
// expectations do not depend on the clicks.
std::vector<std::string> Chosen(const ProductConfigurator& configurator,
                                const std::vector<checkout::ProductOptionGroup>& groups) {
  std::vector<std::string> keys;
  for (const auto& group : groups) {
    for (const auto& option : group.Options) {
      if (configurator.Selected(group, option)) keys.push_back(group.ID + "/" + option.ID);
    }
  }
  return keys;
}

// Each case opens a new configurator, applies its picks, optionally replaces the price text and
// validates once. An empty expected error means the configuration must pass and yield validPrice.
TEST(ProductConfiguratorTest, ValidationFirstFailureWins) {
  struct Case {
    const char* name;
    checkout::SearchResult product;
    std::vector<checkout::ProductOptionGroup> groups;
    std::vector<std::pair<int, int>> picks;  // group index, option index
    const char* price;                       // typed over the opening text; null keeps it
    const char* error;
    const char* validPrice = "";
  };
  const auto size = Group("Size", true, 1, 1);
  // Required with a minimum of 0, to show that the flag alone demands one choice.
  const auto extras = Group("Extras", true, 0, 0);
  // The opposite case: not flagged as required, yet its minimum of 2 still has to be met, with no
  // upper limit.
  const auto sauces = Group("Sauces", false, 2, 0);
  const auto toppings = Group("Toppings", false, 0, 0);
  for (const Case& c : std::initializer_list<Case>{
           {"required single, nothing chosen", Fixed(), {size}, {}, nullptr, "Choose at least 1 from Size"},
           {"required with no minimum needs one", Fixed(), {extras}, {}, nullptr, "Choose at least 1 from Extras"},
           {"a minimum of two, one chosen", Fixed(), {sauces}, {{0, 0}}, nullptr, "Choose at least 2 from Sauces"},
           {"a minimum of two met", Fixed(), {sauces}, {{0, 0}, {0, 2}}, nullptr, "", "10"},
           {"optional, none chosen", Fixed(), {toppings}, {}, nullptr, "", "10"},
           {"maximum 0 has no limit", Fixed(), {toppings}, {{0, 0}, {0, 1}, {0, 2}}, nullptr, "", "10"},
           {"groups in order", Fixed(), {size, sauces}, {{0, 1}}, nullptr, "Choose at least 2 from Sauces"},
           {"a fixed price of 0", Fixed("0"), {size}, {{0, 0}}, nullptr, "", "0"},
           {"the price before the groups", Fixed(), {size}, {}, "ten", "Enter a valid selling price"},
           {"a negative price", Variable("", ""), {}, {}, "-1", "Enter a valid selling price"},
           {"below the minimum", Variable("5", "20"), {}, {}, "4.99", "Price must be at least ₦5"},
           {"within the bounds, spaces trimmed", Variable("5", "20"), {}, {}, " 12.50 ", "", "12.5"},
           {"above the maximum", Variable("5", "20.5"), {}, {}, "20.51", "Price must be no more than ₦20.5"},
           {"a maximum of 0 is no bound", Variable("", "0"), {}, {}, "1000000", "", "1000000"},
           {"unparsable bounds are none", Variable("n/a", "n/a"), {}, {}, "0", "", "0"},
           {"opens at the minimum", Variable("5", ""), {}, {}, nullptr, "", "5"}}) {
    SCOPED_TRACE(c.name);
    ProductConfigurator configurator;
    // Open has to come before the picks and the price, because it clears the selection and
    // rewrites the price text.
    configurator.Open(c.product, c.groups);
    for (auto [group, option] : c.picks) {
      configurator.toggle(c.groups[group], c.groups[group].Options[option]);
    }
    if (c.price != nullptr) configurator.PriceField().Editor.SetText(c.price);
    const ProductConfigurator::Validated checked = configurator.validate();
    EXPECT_EQ(checked.error, c.error);
    // A failed validation carries an empty price, so the price is compared only when there is no
    // error.
    if (checked.error.empty()) {
      EXPECT_EQ(checked.price.String(), c.validPrice);
    }
  }
}

TEST(ProductConfiguratorTest, OpeningStartsFromTheProduct) {
  // Leaves "b" as the one available option: "a" is switched off, and "c" is tracked with a stock
  // of zero.
  auto single = Group("Size", true, 1, 1);
  single.Options[0].Available = false;
  single.Options[2].TrackStock = true;
  single.Options[2].AvailableStock = "0";
  // All three options stay available here, so this required single choice must open with nothing
  // selected.
  const auto choice = Group("Crust", true, 1, 1);
  ProductConfigurator configurator;
  configurator.Open(Fixed("7.50"), {single, choice});
  EXPECT_TRUE(configurator.Active());
  EXPECT_EQ(configurator.PriceField().Text(), "7.50");
  EXPECT_THAT(Chosen(configurator, {single, choice}), ElementsAre("Size/b"))
      << "the one available choice of a required single group, and none where two are";
  // Size is satisfied by its preselected option, so the first failure moves on to the second
  // group.
  EXPECT_EQ(configurator.validate().error, "Choose at least 1 from Crust");

  // Picks something that Open would not pick by itself. After closing and opening again the Crust
  // choice must be gone, while "Size/b" returns because Open selects it anew.
  configurator.toggle(choice, choice.Options[0]);
  configurator.Cancel();
  EXPECT_FALSE(configurator.Active());
  configurator.Open(Fixed(), {single, choice});
  EXPECT_THAT(Chosen(configurator, {single, choice}), ElementsAre("Size/b")) << "nothing survives closing";
}

// Covers the three rules in turn: the available flag outranks the rest, stock is ignored unless
// tracked, and tracked stock must be above zero unless its text is empty.
TEST(ProductConfiguratorTest, OptionAvailability) {
  struct Case {
    bool available;
    bool tracked;
    const char* stock;
    bool expected;
  };
  for (const Case& c : std::initializer_list<Case>{{false, false, "", false},
                                                  {true, false, "0", true},
                                                  {true, true, "0", false},
                                                  {true, true, "-2", false},
                                                  {true, true, "3", true},
                                                  {true, true, "", true}}) {
    checkout::ProductOption option{.Available = c.available, .TrackStock = c.tracked, .AvailableStock = c.stock};
    EXPECT_EQ(ProductConfigurator::optionAvailable(option), c.expected) << c.available << c.tracked << c.stock;
  }
}

TEST(ProductConfiguratorTest, TogglingKeepsEveryGroupWithinItsMaximum) {
  // The two groups show the two ways of keeping a limit: a maximum of 1 replaces the earlier
  // choice, and a maximum of 2 refuses a further one.
  const auto radio = Group("Size", false, 0, 1);
  const auto two = Group("Sauces", false, 0, 2);
  ProductConfigurator configurator;
  configurator.Open(Fixed(), {radio, two});
  configurator.toggle(radio, radio.Options[0]);
  configurator.toggle(radio, radio.Options[1]);
  EXPECT_THAT(Chosen(configurator, {radio}), ElementsAre("Size/b")) << "a single choice is replaced";

  configurator.toggle(two, two.Options[0]);
  configurator.toggle(two, two.Options[1]);
  // The third pick exceeds the limit, so the first two stay selected and the message appears.
  configurator.toggle(two, two.Options[2]);
  EXPECT_THAT(Chosen(configurator, {two}), ElementsAre("Sauces/a", "Sauces/b"));
  EXPECT_EQ(configurator.ErrorText(), "Choose up to 2 from Sauces");
  configurator.toggle(two, two.Options[0]);
  EXPECT_EQ(configurator.ErrorText(), "Choose up to 2 from Sauces") << "unselecting leaves the message";
  // The place freed by unselecting "a" lets "c" in, and that successful pick is what clears the
  // message.
  configurator.toggle(two, two.Options[2]);
  EXPECT_EQ(configurator.ErrorText(), "");
  EXPECT_THAT(Chosen(configurator, {two}), ElementsAre("Sauces/b", "Sauces/c"));
}

// The configurator as the register opens it for a product with options.
class RegisterConfiguratorTest : public testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    // The panel is opened before the options are stored. They are stored under "pizza", the
    // PublicID of pizza_, which links them to the product that OpenPizza adds.
    Open({.idle = true});
    // Sorted by name in the catalogue: Extras before Size, all of it in the
    // list's view.
    StoreOptions("pizza", R"({
      "s":{"name":"Size","required":true,"min_select":1,"max_select":1,"options":[
        {"id":"l","name":"Large","price":"3","available":true},
        {"id":"m","name":"Medium","price":"0.00","available":true}]},
      "x":{"name":"Extras","max_select":2,"options":[
        {"id":"tuna","name":"Tuna","price":"2","available":true,"track_stock":true,"available_stock":"0"},
        {"id":"corn","name":"Corn","price":"1","available":false},
        {"id":"olive","name":"Olives","price":"0.50","available":true},
        {"id":"ham","name":"Ham","price":"1.25","available":true}]}})");
  }
  checkout::Cart& Cart() { return *module_->Cart(); }
  ProductConfigurator& Configurator() { return Probe::Configurator(*panel_); }
  // Adding a product with stored options must open the dialog instead of filling the cart. The
  // fatal assertion ends this helper alone, so the calling test carries on after a failure.
  void OpenPizza() {
    Probe::Add(*panel_, pizza_);
    Settle();
    ASSERT_TRUE(Configurator().Active());
  }
  // Runs a frame after the click, so the toggle has been handled before the next step.
  void Choose(std::string_view option) {
    ClickOn(option);
    Frame();
  }
  // Runs two frames after the click, as the checks that follow read the drawn text as well as the
  // state.
  void Confirm() {
    ClickArea(&Configurator().ConfirmButton());
    Frame();
    Frame();
  }

  const checkout::SearchResult pizza_{.PublicID = "pizza", .Name = "Pizza", .Price = "10", .Currency = "NGN"};
};

// Medium costs "0.00", so its row supplies the plain "Select" with no price. Tuna is out of
// tracked stock and Corn is switched off, and both read as unavailable.
TEST_F(RegisterConfiguratorTest, TheRowsShowPricesAndAvailability) {
  OpenPizza();
  for (const char* text :
       {"Configure Pizza", "Choose the options for this line.", "Required", "Optional · choose up to 2",
        "Select · +₦0.5", "Select · +₦1.25", "Select", "Tuna · unavailable", "Corn · unavailable",
        "Add configured item", "Cancel"}) {
    EXPECT_TRUE(Shows(text)) << text;
  }
  EXPECT_FALSE(Shows("Selling price")) << "a fixed price has no field";
  Choose("Ham");
  EXPECT_TRUE(Shows("Selected · +₦1.25"));
  // With Ham this fills Extras to its maximum of 2. Had the clicks on Tuna or Corn reached toggle,
  // they would have set the limit message, so an empty error proves they were ignored.
  Choose("Olives");
  Choose("Tuna");
  Choose("Corn");
  EXPECT_EQ(Configurator().ErrorText(), "") << "unavailable rows ignore clicks, at the maximum too";
  // Large and Medium are both available, so Size opened with no choice and this confirm has to
  // fail without touching the cart.
  Confirm();
  EXPECT_TRUE(Shows("Choose at least 1 from Size"));
  EXPECT_TRUE(Cart().IsEmpty());
}

TEST_F(RegisterConfiguratorTest, TheDialogRisesIntoPlace) {
  OpenPizza();
  // Taken before the clock moves, while the entrance is still under way.
  const int entering = DrawnText("Configure Pizza")->rect.y0;
  // 200 ms is past the entrance of 160 ms, so the next frame draws the dialog at rest. A smaller y
  // is higher up, which is what rising means here.
  driver_->Steady().Advance(std::chrono::milliseconds(200));
  Frame();
  const int settled = DrawnText("Configure Pizza")->rect.y0;
  EXPECT_LT(settled, entering);
  Frame();
  EXPECT_EQ(DrawnText("Configure Pizza")->rect.y0, settled) << "at rest once the entrance ran";
}

// The register inside the shell's 16 dp margin, beside a control that
// stands for the sidebar: once risen, the configurator's scrim dims the
// whole window, margin and sidebar too, and takes the presses there.
TEST_F(RegisterConfiguratorTest, TheScrimCoversTheWholeWindow) {
  OpenPizza();
  toolkit::Clickable sidebarItem;
  int sidebarClicks = 0;
  auto shellFrame = [&] {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) {
      // Counts the clicks that get through to the control behind the dialog; the test expects
      // none.
      sidebarClicks += sidebarItem.Clicks(ctx);
      toolkit::Place(ctx, toolkit::Constraints::Exact({ctx.Dp(60), ctx.Dp(60)}), {}, [&](toolkit::Context& c) {
        return sidebarItem.Layout(c, [](toolkit::Context& i) { return toolkit::Dimensions{i.constraints.max}; });
      });
      const toolkit::Point size = ctx.constraints.max;
      toolkit::Place(ctx, toolkit::Constraints::Exact({size.x - ctx.Dp(61), size.y}), {ctx.Dp(61), 0},
                     [&](toolkit::Context& c) {
                       return toolkit::Inset::Uniform(16).Layout(
                           c, [&](toolkit::Context& p) { return panel_->Layout(p, driver_->theme()); });
                     });
    });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  };
  // Moves well past the entrance, so the scrim is compared in its final colour.
  driver_->Steady().Advance(std::chrono::milliseconds(400));
  shellFrame();
  shellFrame();
  const toolkit::Rect window = toolkit::Rect::FromSize({}, driver_->SizePx());
  const auto& items = driver_->Record().items;
  // The fill is cut to its clip before the comparison. A scrim confined to the register's own area
  // would come out smaller than the window and fail.
  EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
    return item.kind == toolkit::DrawnItem::Kind::kFill && item.color == toolkit::Rgba(0x0B0A13, 168) &&
           item.rect.Intersect(item.clip) == window;
  })) << "a scrim over all of the window";
  // This point lies inside the sidebar item, which would count the press if the scrim let it
  // through.
  driver_->Click({30, 30});  // at density 1
  shellFrame();
  // Eight pixels in from the bottom right corner falls within the 16 dp margin, outside the
  // register's own area.
  driver_->Click({window.x1 - 8, window.y1 - 8});
  shellFrame();
  EXPECT_EQ(sidebarClicks, 0);
  EXPECT_TRUE(Configurator().Active()) << "a press on the scrim closes nothing";
}

TEST_F(RegisterConfiguratorTest, TheLineIsPricedAsConfigured) {
  // Two rounds with the same choices must merge into one line with a quantity of 2, not two lines.
  for (int round = 1; round <= 2; ++round) {
    OpenPizza();
    // The picks jump between the groups and take Ham before Olives, so the order checked below has
    // to come from the catalogue and not from the clicks.
    Choose("Ham");
    Choose("Large");
    Choose("Olives");
    Confirm();
    EXPECT_FALSE(Configurator().Active());
    EXPECT_TRUE(Shows("Added Pizza · " + std::to_string(round) + " in cart"));
  }
  ASSERT_EQ(Cart().Items().size(), 1u) << "the same configuration is one more unit";
  const checkout::CartItem line = Cart().Items()[0];
  EXPECT_EQ(line.Quantity, decimal::Decimal(2));
  // The unit price includes the options: 10 for the pizza, plus 0.5, 1.25 and 3, gives 14.75.
  EXPECT_EQ(line.UnitPrice.String(), "14.75");
  std::vector<std::string> options;
  for (const checkout::SelectedOption& option : line.Options) {
    options.push_back(option.GroupName + ":" + option.Name + "@" + option.UnitPrice.String());
  }
  EXPECT_THAT(options, ElementsAre("Extras:Olives@0.5", "Extras:Ham@1.25", "Size:Large@3"));
}

TEST_F(RegisterConfiguratorTest, AVariablePriceIsTyped) {
  // No options are stored for this product in the fixture, so the variable price alone has to open
  // the dialog.
  const checkout::SearchResult gift{.PublicID = "gift", .Name = "Gift card", .Price = "0", .Currency = "NGN",
                                    .VariablePrice = true, .MinimumPrice = "5", .MaximumPrice = "50"};
  Probe::Add(*panel_, gift);
  Settle();
  EXPECT_TRUE(Shows("Set the selling price and options for this line."));
  EXPECT_TRUE(Shows("Selling price"));
  // 60 is above the maximum of 50, so the dialog stays open with its error and the same dialog can
  // be corrected to 25 and confirmed.
  Configurator().PriceField().Editor.SetText("60");
  Confirm();
  EXPECT_TRUE(Shows("Price must be no more than ₦50"));
  Configurator().PriceField().Editor.SetText("25");
  Confirm();
  ASSERT_EQ(Cart().Items().size(), 1u);
  EXPECT_EQ(Cart().Items()[0].UnitPrice.String(), "25");
}

TEST_F(RegisterConfiguratorTest, KeysAndScansUnderTheConfigurator) {
  // Puts something in the cart first, so that its being empty later proves that F1 worked behind
  // the dialog.
  Cart().AddItem({.PublicID = "tea", .Name = "Tea", .Price = "2", .Currency = "NGN"});
  OpenPizza();
  Press(toolkit::Key::kEscape);
  EXPECT_TRUE(Configurator().Active()) << "Escape leaves it open";
  // The cart is checked only after the second press, so the test does not say what the first one
  // does alone.
  Press(toolkit::Key::kF1);
  Press(toolkit::Key::kF1);
  EXPECT_TRUE(Cart().IsEmpty()) << "F1 clears the cart behind it";
  EXPECT_TRUE(Configurator().Active());

  // The scan is queued while the dialog is open. The cart must still be empty after settling, and
  // the tea may be added only once Cancel has closed the dialog.
  Probe::Feed(*panel_).queueScan({.PublicID = "tea", .Name = "Tea", .Price = "2", .Currency = "NGN"});
  Settle();
  EXPECT_TRUE(Cart().IsEmpty()) << "a scan waits while the configurator is open";
  ClickArea(&Configurator().CancelButton());
  Frame();
  EXPECT_FALSE(Configurator().Active());
  // Gives the waiting scan time to be added after the close; the last check then finds one tea.
  Settle();
  EXPECT_THAT(TakeRung(), ElementsAre("tea×1")) << "and is added once it closes";
}

}  // namespace
}  // namespace qb::register_panel
