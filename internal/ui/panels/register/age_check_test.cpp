/*
 * Adds restricted products to a real register panel, draws a frame so that their prompts appear,
 * then sends clicks or keys for the next frame to act on. The tests compare what is left in the
 * cart, the flash and the drawn texts. Buttons are looked up by line key, so a line needs a frame
 * after it is added before its prompt can be clicked. A recording flow counts payment starts in
 * place of the wizard.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/config/provider.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/ui/panels/register/testing/recording_payment_flow.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using ::testing::ElementsAre;
using testing::Probe;

checkout::SearchResult Restricted(std::string id, std::string name, std::vector<std::string> classes,
                                  std::int64_t minAge = 0) {
  return {.PublicID = std::move(id),
          .Name = std::move(name),
          .Price = "1500",
          .Currency = "NGN",
          .ContentClasses = std::move(classes),
          .MinAge = minAge};
}

// Restricted lines in the cart pane, with the kitchen button shown and a
// wizard that records.
class AgeCheckTest : public testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    // Open goes before the flow is swapped, since the swap works on the opened panel. The setting
    // matters because the kitchen button is laid out only with service types enabled.
    Open({.idle = true, .cfg = config::NewProvider({{"checkout.service_type_enabled", true}}, "")});
    Probe::UsePaymentFlow(*panel_, std::make_unique<testing::RecordingPaymentFlow>(payment_));
  }
  checkout::Cart& Cart() { return *module_->Cart(); }
  // The key of line `index`, as the prompts are kept by.
  std::string Key(std::size_t index) {
    const checkout::CartItem line = Cart().Items().at(index);
    return line.LineID.empty() ? line.ProductID : line.LineID;
  }
  std::vector<std::string> Pending() {
    std::vector<std::string> names;
    for (const checkout::CartItem& line : Cart().PendingAgeChecks()) names.push_back(line.Name);
    return names;
  }
  // The assertion leaves this helper before a null button is clicked, but the calling test runs on
  // with the failure recorded.
  void Tap(toolkit::Clickable* button) {
    ASSERT_NE(button, nullptr);
    ClickArea(button);
    Frame();
  }
  std::string Flash() { return Probe::ActionFlash(*panel_); }
  // Matches only the beginning, because a wrapped text is drawn in pieces and no single item holds
  // the whole sentence.
  bool ShowsStart(std::string_view start) const {
    const auto& items = driver_->Record().items;
    return std::ranges::any_of(items, [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text.starts_with(start);
    });
  }

  // Shared with the flow handed to the panel, so the counts stay readable here.
  std::shared_ptr<testing::PaymentFlowCalls> payment_ = std::make_shared<testing::PaymentFlowCalls>();
};

TEST_F(AgeCheckTest, ThePromptTitleNamesEveryRestriction) {
  Cart().AddItem(Restricted("wine", "Wine", {"alcohol"}, 18));
  Cart().AddItem(Restricted("kit", "Party kit", {"tobacco_vape", "adult"}));
  Cart().AddItem(Restricted("tea", "Tea", {"food"}));
  Frame();
  EXPECT_TRUE(Shows("Check ID · Alcohol · 18+"));
  EXPECT_TRUE(Shows("Check ID · Tobacco / vape · Adult"));
  EXPECT_TRUE(ShowsStart("Confirm the customer is old enough")) << "the hint, wrapped";
  EXPECT_EQ(Probe::AgePrompts(*panel_), 2u) << "no prompt for an unrestricted line";
}

// The clicks go in against cart order, Cigarettes before Wine, yet Wine is answered: the handler
// walks the pending lines in cart order and stops at the first one clicked.
TEST_F(AgeCheckTest, OneAnswerAFrameInCartOrder) {
  Cart().AddItem(Restricted("wine", "Wine", {"alcohol"}));
  Cart().AddItem(Restricted("cig", "Cigarettes", {"tobacco_vape"}));
  Frame();
  ClickArea(Probe::AgeConfirm(*panel_, Key(1)));
  ClickArea(Probe::AgeConfirm(*panel_, Key(0)));
  Frame();
  EXPECT_THAT(Pending(), ElementsAre("Cigarettes")) << "only the first line acts";
  EXPECT_EQ(Flash(), "Age checked: Wine");
  Frame();
  EXPECT_THAT(Pending(), ElementsAre("Cigarettes")) << "the other click went with its frame";
  EXPECT_EQ(Probe::AgePrompts(*panel_), 1u) << "the confirmed line's buttons go";
}

// Wine is added three times and one Remove leaves only Tea, so the answer covers the whole
// quantity, not one unit.
TEST_F(AgeCheckTest, RemoveTakesTheWholeLine) {
  Cart().AddItem(Restricted("tea", "Tea", {}));
  const checkout::SearchResult wine = Restricted("wine", "Wine", {"alcohol"});
  for (int i = 0; i < 3; ++i) Cart().AddItem(wine);
  Frame();
  Tap(Probe::AgeDecline(*panel_, Key(1)));
  ASSERT_EQ(Cart().Items().size(), 1u);
  EXPECT_EQ(Cart().Items()[0].Name, "Tea");
  EXPECT_EQ(Flash(), "Removed Wine: age not confirmed");
  EXPECT_EQ(Probe::LinePools(*panel_), 1u) << "the line pools follow the cart";
}

TEST_F(AgeCheckTest, APromptWhoseLineLeftDoesNothing) {
  Cart().AddItem(Restricted("wine", "Wine", {"alcohol"}));
  Cart().AddItem(Restricted("cig", "Cigarettes", {"tobacco_vape"}));
  Frame();
  const std::string wine = Key(0);
  // This click is still waiting when the cart confirms the line. The next frame no longer finds
  // Wine among the pending lines, so the button is dropped unread and both lines stay.
  ClickArea(Probe::AgeDecline(*panel_, wine));
  Cart().ConfirmAgeCheck(wine, driver_->Wall().Now());  // by another hand, before the frame
  Frame();
  EXPECT_EQ(Cart().Items().size(), 2u);
  EXPECT_EQ(Flash(), "");
  EXPECT_EQ(Probe::AgeDecline(*panel_, wine), nullptr);
}

TEST_F(AgeCheckTest, PaymentAndTheKitchenWaitForTheCheck) {
  Cart().AddItem(Restricted("wine", "Wine", {"alcohol"}));
  Frame();
  const char* beforePayment = "Check the customer's age on the highlighted line before payment.";
  Tap(&Probe::PayButton(*panel_));
  EXPECT_EQ(Flash(), beforePayment);
  // Emptied so that F2 has to set the same text itself and cannot pass on what the button left.
  Probe::SetActionFlash(*panel_, "");
  Press(toolkit::Key::kF2);
  EXPECT_EQ(Flash(), beforePayment);
  Tap(&Probe::KitchenButton(*panel_));
  EXPECT_EQ(Flash(), "Check the customer's age on the highlighted line before sending the order.");
  EXPECT_EQ(payment_->starts, 0);
  EXPECT_EQ(Cart().Items().size(), 1u) << "nothing was sent";

  Tap(Probe::AgeConfirm(*panel_, Key(0)));
  Press(toolkit::Key::kF2);
  EXPECT_EQ(payment_->starts, 1) << "checked, the sale may be paid";
}

}  // namespace
}  // namespace qb::register_panel
