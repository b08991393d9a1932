/*
 * Drives a whole register panel frame by frame and compares the texts and colours it draws with
 * the cart behind it. A test opens the panel with OpenWith, changes the cart or sends clicks and
 * keys, runs Frame, and only then reads the screen, since drawn texts are those of the last frame.
 * The payment flow is replaced by a recording one whose calls land in payment_, shared between the
 * panel and the test. The tax tests add a paired till, whose rules arrive through a scripted store
 * configuration and a station sync.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/config/file_provider.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/orders/coupon_service.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/testing/recording_payment_flow.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using ::testing::ElementsAre;
using testing::Probe;

// The id is both the product's public id and the handle by which the tests later address its cart
// line. An empty currency is passed on purpose in the cases that exercise the store's.
checkout::SearchResult Dish(std::string id, std::string price, std::string currency = "NGN") {
  return {.PublicID = id, .Name = "Dish " + id, .Price = std::move(price), .Currency = std::move(currency)};
}

// The configuration with the service-type setting on or off; none for absent.
std::shared_ptr<const config::Provider> ServiceTypeSetting(std::optional<bool> on) {
  if (!on) return nullptr;
  return config::NewProvider({{"checkout.service_type_enabled", *on}}, "");
}

class OrderTotalsTest : public testing::RegisterTest {
 protected:
  // The recording flow has to be put in after Open, which creates the panel it goes into. A test
  // may call this again to reopen under another setting; payment_ then keeps its earlier counts.
  void OpenWith(std::optional<bool> serviceType) {
    Open({.idle = true, .cfg = ServiceTypeSetting(serviceType)});
    Probe::UsePaymentFlow(*panel_, std::make_unique<testing::RecordingPaymentFlow>(payment_));
  }
  checkout::Cart& Cart() { return *module_->Cart(); }
  // Text that is not on screen gives a default colour instead of dereferencing null, so the
  // comparison reports the failure.
  toolkit::Color Colour(std::string_view text) {
    const toolkit::DrawnItem* item = DrawnText(text);
    return item == nullptr ? toolkit::Color{} : item->color;
  }
  // Cart order is kept, so a test on these strings such as "d1×3" also catches reordered lines.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const checkout::CartItem& line : Cart().Items()) lines.push_back(line.ProductID + "×" + line.Quantity.String());
    return lines;
  }

  std::shared_ptr<testing::PaymentFlowCalls> payment_ = std::make_shared<testing::PaymentFlowCalls>();
};

// An empty service type is filled with Dine-in as soon as a frame runs, while any other text
// stays. Clear empties the type, which is why the next sale starts at Dine-in again.
TEST_F(OrderTotalsTest, TheServiceTypePickerGivesEveryCartDineInAndActsOnItsOwnClicks) {
  OpenWith(true);
  EXPECT_EQ(Cart().ServiceType(), "Dine-in") << "the first frame's cart";
  const components::Palette& palette = components::P(driver_->theme());
  EXPECT_EQ(Colour("Dine-in"), components::BrandPrimary);
  EXPECT_EQ(Colour("Takeaway"), palette.TextSecondary);

  ClickArea(&Probe::TakeawayButton(*panel_));
  Frame();
  EXPECT_EQ(Cart().ServiceType(), "Takeaway") << "in the frame that draws the click";
  // The cart is checked right after the click's frame, the colours only after one more.
  Frame();
  EXPECT_EQ(Colour("Takeaway"), components::BrandPrimary);
  EXPECT_EQ(Colour("Dine-in"), palette.TextSecondary);

  ClickArea(&Probe::TakeawayButton(*panel_));
  Frame();
  EXPECT_EQ(Cart().ServiceType(), "Takeaway") << "a click on the chosen segment changes nothing";
  ClickArea(&Probe::DineInButton(*panel_));
  Frame();
  EXPECT_EQ(Cart().ServiceType(), "Dine-in");

  // A type that matches neither segment must leave both unselected and must not be replaced by the
  // default.
  Cart().SetServiceType("Delivery");
  Frame();
  EXPECT_EQ(Cart().ServiceType(), "Delivery") << "another text is kept";
  EXPECT_EQ(Colour("Dine-in"), palette.TextSecondary);
  EXPECT_EQ(Colour("Takeaway"), palette.TextSecondary);

  Cart().Clear();
  Frame();
  EXPECT_EQ(Cart().ServiceType(), "Dine-in") << "the next sale's cart";
}

TEST_F(OrderTotalsTest, WithoutTheSettingNeitherPickerNorKitchenButton) {
  // A setting that is off and one that is absent must behave alike, so both run through the same
  // checks.
  for (std::optional<bool> setting : {std::optional<bool>(false), std::optional<bool>()}) {
    SCOPED_TRACE(setting ? "off" : "absent");
    OpenWith(setting);
    Cart().Clear();
    Cart().AddItem(Dish("d1", "1500"));
    Cart().SetServiceType("Takeaway");
    Frame();
    EXPECT_FALSE(Shows("Dine-in"));
    EXPECT_FALSE(Shows("Takeaway"));
    EXPECT_FALSE(Shows("Send to Kitchen — no payment"));
    EXPECT_TRUE(Shows("Choose payment (F2)"));
    EXPECT_EQ(Cart().ServiceType(), "Takeaway") << "the cart's service type is left as it is";
    Cart().Clear();
    Frame();
    // With no picker to fill in Dine-in, the cleared type stays empty.
    EXPECT_EQ(Cart().ServiceType(), "");
  }
  // The counterpart with the setting on shows that the button's text is spelled as drawn, so its
  // absence above means something.
  OpenWith(true);
  Cart().AddItem(Dish("d1", "1500"));
  Frame();
  EXPECT_TRUE(Shows("Send to Kitchen — no payment"));
}

TEST_F(OrderTotalsTest, TotalsWithDiscountsCouponsAndTheStoreCurrency) {
  struct Case {
    const char* name;
    std::string price;
    std::string currency;
    // Null when the case takes nothing off the price.
    std::function<void(checkout::Cart&)> discount;
    bool signedOut = false;
    std::vector<std::pair<std::string, std::string>> rows;  // label, value
    const char* orderTotal;
  };
  const std::vector<Case> cases = {
      {"no discount", "12.50", "NGN", nullptr, false, {{"Subtotal", "₦12.5"}, {"Total", "₦12.5"}}, "₦12.5"},
      {"a percentage",
       "1250",
       "NGN",
       [](checkout::Cart& cart) { cart.SetOrderDiscount(decimal::Decimal(10), "percentage"); },
       false,
       {{"Subtotal", "₦1,250"}, {"Discount", "−₦125"}, {"Total", "₦1,125"}},
       "₦1,125"},
      {"a coupon beside an order discount",
       "1250",
       "NGN",
       [this](checkout::Cart& cart) {
         // The order discount of 100 and the coupon's 50 share one row of 150 under the coupon's
         // label, leaving 1,250 − 150 = 1,100.
         cart.SetOrderDiscount(decimal::Decimal(100), "amount");
         // The coupon as the backend grants it.
         server_->Script("POST", "/v1/api/deals/42/validate-coupon/",
                         {testing::Json(200, R"({"valid": true, "discount_amount": "50",
                                                 "coupon": {"id": "c-1", "code": "SAVE50"}})")});
         auto coupon = module_->Coupons()->ValidateCoupon(ctx_, "SAVE50", &cart);
         // A failed assertion leaves only this lambda; the loop still goes on to check the rows.
         ASSERT_TRUE(coupon) << coupon.error().Message();
         cart.SetCoupon(*coupon);
       },
       false,
       {{"Subtotal", "₦1,250"}, {"Coupon (SAVE50)", "−₦150"}, {"Total", "₦1,100"}},
       "₦1,100"},
      // Lines without a currency: the store's, but not in the action block.
      {"the store's currency", "1250", "", nullptr, false, {{"Subtotal", "₦1,250"}, {"Total", "₦1,250"}}, "1,250"},
      {"neither", "1250", "", nullptr, true, {{"Subtotal", "1,250"}, {"Total", "1,250"}}, "1,250"},
  };
  OpenWith(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cart().Clear();
    Cart().AddItem(Dish("d1", c.price, c.currency));
    if (c.discount) c.discount(Cart());
    // Nothing signs the staff in again, so the signed-out case has to stay last in the table.
    if (c.signedOut) staff_->Clear();
    Frame();
    for (const auto& [label, value] : c.rows) EXPECT_EQ(RowValue(label), value) << label;
    // The row checks look only at the labels a case lists, so an unexpected discount row would
    // otherwise pass unnoticed.
    if (c.rows.size() == 2) {
      EXPECT_FALSE(Shows("Discount"));
    }
    EXPECT_TRUE(Shows(c.orderTotal)) << "the order total";
  }
}

// The store's configuration at store 42, with its tax rules (JSON) or none.
std::string StoreConfig(const char* tax) {
  // The rules are pasted in as raw JSON and must be valid by themselves. Null leaves the "tax" key
  // out altogether, which is how the rules are taken away again.
  return std::string(R"({"store_id": 42)") + (tax ? std::string(R"(, "tax": )") + tax : "") + "}";
}

class OrderTotalsTaxTest : public OrderTotalsTest {
 protected:
  void BeforeStart(checkout::Module&) override { Pair(); }  // the store configuration is the paired till's
  // Scripts one answer and fetches it at once, so new rules reach the panel through the sync as on
  // a paired till. The sync's own failure is reported here, before the totals are compared.
  void Configure(const char* tax) {
    server_->Script("GET", testing::kStoreConfigPath, {testing::Json(200, StoreConfig(tax))});
    const Status synced = connect_->StationSync()->Sync(ctx_);
    ASSERT_TRUE(synced) << synced.error().Message();
  }
};

// The frame right after any change of the cart, or of the tax rules it is
// taxed under, shows the totals of the cart as it now stands.
TEST_F(OrderTotalsTaxTest, TheTotalsFollowEveryChangeOfTheCartAndOfTheTaxRules) {
  // Not inclusive, so the tax is added to the total and gets its own row: 7.5 % of 2,160 is 162.
  constexpr const char* kVatOnTop =
      R"({"enabled": true, "is_inclusive": false, "rounding_strategy": "half_up_line", "places": 2,
          "lines": [{"rate": "7.5", "charge_base": "", "label": "VAT"}]})";
  struct Step {
    const char* name;
    std::function<void()> change;
    const char* subtotal;
    const char* vat;  // "" for no row
    const char* total;
    const char* count;
  };
  checkout::CartSnapshot parked;
  // Three at 40 make 120. The full 120 as total also shows that the previous cart's 10 % discount
  // does not survive the restore.
  parked.Items.push_back({.LineID = "p9", .ProductID = "p9", .Name = "Dish p9", .BasePrice = decimal::Decimal(40),
                          .UnitPrice = decimal::Decimal(40), .Quantity = decimal::Decimal(3), .Currency = "NGN"});
  // The steps build on each other, so their order matters. The line discount lowers the subtotal,
  // 2,500 − 100 = 2,400, while the order discount leaves it and lowers the total to 2,160. Tax is
  // taken after both: with the second dish, 2,500 less 10 % is 2,250, and 7.5 % of that is 168.75.
  const std::vector<Step> steps = {
      {"a line", [&] { Cart().AddItem(Dish("d1", "1250")); }, "₦1,250", "", "₦1,250", "1 item"},
      {"one more of it", [&] { Cart().IncrementQuantity("d1", 1); }, "₦2,500", "", "₦2,500", "2 items"},
      {"a line discount", [&] { Cart().SetLineDiscount("d1", decimal::Decimal(100)); }, "₦2,400", "", "₦2,400",
       "2 items"},
      {"an order discount", [&] { Cart().SetOrderDiscount(decimal::Decimal(10), "percentage"); }, "₦2,400", "",
       "₦2,160", "2 items"},
      {"tax rules arrive", [&] { Configure(kVatOnTop); }, "₦2,400", "₦162", "₦2,322", "2 items"},
      {"another line", [&] { Cart().AddItem(Dish("d2", "100")); }, "₦2,500", "₦168.75", "₦2,418.75", "3 items"},
      {"its quantity typed", [&] { Cart().SetQuantity("d2", decimal::Decimal(2)); }, "₦2,600", "₦175.5",
       "₦2,515.5", "4 items"},
      {"tax rules gone", [&] { Configure(nullptr); }, "₦2,600", "", "₦2,340", "4 items"},
      {"a parked sale restored", [&] { Cart().Restore(parked); }, "₦120", "", "₦120", "3 items"},
  };
  OpenWith(std::nullopt);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // Exactly one frame: a second could hide figures that lag behind the change.
    Frame();
    EXPECT_EQ(RowValue("Subtotal"), step.subtotal);
    EXPECT_EQ(RowValue("VAT"), step.vat);
    EXPECT_EQ(RowValue("Total"), step.total);
    EXPECT_TRUE(Shows(step.count)) << step.count;
  }
}

// While the wizard runs, the summary takes the catalogue's place.
TEST_F(OrderTotalsTest, TheSummaryShowsTheCustomerTheLinesAndTheItemCount) {
  OpenWith(std::nullopt);
  Cart().AddItem(Dish("d1", "1250"));
  Cart().SetCustomer(checkout::Customer{.ID = "c1", .Name = "Bola Ade", .Phone = "+2348031234567"});
  Frame();
  EXPECT_FALSE(Shows("Order Summary"));
  // The summary must appear through the key that starts the payment, not by setting the flow
  // active directly.
  Press(toolkit::Key::kF2);
  Frame();
  EXPECT_EQ(payment_->starts, 1);
  EXPECT_TRUE(Shows("Order Summary"));
  EXPECT_TRUE(Shows("Review items before placing order"));
  EXPECT_TRUE(Shows("Customer: Bola Ade · +2348031234567"));
  EXPECT_TRUE(Shows("Dish d1"));
  EXPECT_TRUE(Shows("Payment wizard")) << "in the cart pane";
  EXPECT_FALSE(Shows("Choose payment (F2)"));
  EXPECT_EQ(RowValue("Total"), "₦1,250");

  // The customer is edited while the summary is open, so the next frame has to follow the live
  // cart: first without the phone and its separator, then without the box.
  Cart().SetCustomer(checkout::Customer{.ID = "c1", .Name = "Bola Ade"});
  Frame();
  EXPECT_TRUE(Shows("Customer: Bola Ade"));
  Cart().SetCustomer(std::nullopt);
  Frame();
  EXPECT_FALSE(Shows("Customer: Bola Ade"));

  struct Case {
    std::vector<const char*> quantities;
    const char* count;
  };
  // The count adds up quantities, not lines: 1 and 0.5 give 1.5. Only exactly one is singular, so
  // a half still reads "items", and thousands are grouped.
  for (const Case& c : std::initializer_list<Case>{{{"1"}, "1 item"},
                                                   {{"2"}, "2 items"},
                                                   {{"0.5"}, "0.5 items"},
                                                   {{"1", "0.5"}, "1.5 items"},
                                                   {{"1000"}, "1,000 items"}}) {
    Cart().Clear();
    for (std::size_t i = 0; i < c.quantities.size(); ++i) {
      // Distinct ids keep the quantities on separate lines and let SetQuantity reach each one.
      const std::string id = "q" + std::to_string(i);
      Cart().AddItem(Dish(id, "10"));
      Cart().SetQuantity(id, decimal::Decimal::Parse(c.quantities[i]).value());
    }
    Frame();
    EXPECT_TRUE(Shows(c.count)) << c.count;
  }
}

// Tries each way a cart line could change during a payment, by its controls and by a scan, and
// then leaves the payment with F1.
TEST_F(OrderTotalsTest, WhilePayingTheSummaryLinesChangeNothing) {
  OpenWith(std::nullopt);
  Cart().AddItem(Dish("d1", "1250"));
  Cart().SetQuantity("d1", decimal::Decimal(3));
  Cart().AddItem(Dish("d2", "500"));
  Frame();
  ClickArea(&Probe::PayButton(*panel_));
  Frame();
  // Without a running payment the clicks below would rightly change the cart, so the test stops
  // here.
  ASSERT_TRUE(payment_->active);
  Frame();
  const decimal::Decimal total = Cart().Total();
  for (auto* button : {&Probe::PlusButton, &Probe::MinusButton, &Probe::DeleteButton, &Probe::QuantityButton}) {
    toolkit::Clickable* control = button(*panel_, 0);
    ASSERT_NE(control, nullptr);
    ClickArea(control);
    Frame();
    Frame();
  }
  EXPECT_THAT(Lines(), ElementsAre("d1×3", "d2×1"));
  EXPECT_EQ(Cart().Total(), total);
  // −1 means that no line has its quantity open for editing.
  EXPECT_EQ(Probe::EditingQuantity(*panel_), -1);

  // A scan neither looks up nor adds, and a product found before waits.
  Probe::Feed(*panel_).queueScan(Dish("d3", "700"));
  // A scanner types like a keyboard, digits and then Enter.
  driver_->Text("5901234123457");
  Press(toolkit::Key::kEnter);
  Settle();
  EXPECT_THAT(Lines(), ElementsAre("d1×3", "d2×1"));
  EXPECT_TRUE(InventoryQueries().empty());

  // F1 still clears, then closes the wizard.
  Press(toolkit::Key::kF1);
  // One tap does two things: it arms the clearing, without emptying the cart yet, and cancels the
  // payment. The held-back d3 is added after that, and only the second tap empties the cart.
  EXPECT_TRUE(Probe::ClearArmed(*panel_));
  EXPECT_EQ(payment_->cancels, 1);
  EXPECT_FALSE(Shows("Order Summary"));
  Settle();
  EXPECT_THAT(Lines(), ElementsAre("d1×3", "d2×1", "d3×1")) << "the waiting product, once the wizard closed";
  Press(toolkit::Key::kF1);
  EXPECT_TRUE(Cart().IsEmpty()) << "the second tap clears as ever";
}

}  // namespace
}  // namespace qb::register_panel
