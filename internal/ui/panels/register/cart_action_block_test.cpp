/*
 * Works the foot of the cart pane and its function keys: starting and cancelling payment, parking,
 * the armed Clear and the flash. A click or key is taken by the next frame, and it is the cart's
 * state at that frame that decides. Deadlines are reached by advancing the driver's steady clock.
 * The recording flow shares its counters with the fixture, which reads starts, cancels and whether
 * payment is active.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/testing/recording_payment_flow.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;
using testing::Probe;

// The action block and the keys of the cart, over a wizard that records.
class CartActionBlockTest : public testing::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    Open({.idle = true});
    Probe::UsePaymentFlow(*panel_, std::make_unique<testing::RecordingPaymentFlow>(payment_));
    // Notes whether payment was still active at the moment of the switch, which shows the order of
    // cancel and sign-out.
    panel_->SetSwitchUserCallback([this] { switchedUserWhilePaying_.push_back(payment_->active); });
  }
  checkout::Cart& Cart() { return *module_->Cart(); }
  void Ring() {
    Cart().AddItem({.PublicID = "d1", .Name = "Suya", .Price = "1500", .Currency = "NGN"});
    Frame();
  }
  void Tap(toolkit::Clickable& button) {
    ClickArea(&button);
    Frame();
  }
  std::size_t TabCount() { return module_->DraftTabs()->Count(); }

  std::shared_ptr<testing::PaymentFlowCalls> payment_ = std::make_shared<testing::PaymentFlowCalls>();
  std::vector<bool> switchedUserWhilePaying_;
};

// An empty cart shows the block switched off, where it stands once the
// first line comes: a tap on it does nothing.
TEST_F(CartActionBlockTest, TheBlockStandsSwitchedOffUntilTheFirstLine) {
  const toolkit::DrawnItem* emptyPay = DrawnText("Choose payment (F2)");
  ASSERT_NE(emptyPay, nullptr);
  // Copied as a value, because the frames that follow draw the text anew and the two positions are
  // compared.
  const toolkit::Rect payAt = emptyPay->rect;
  for (const char* text : {"ORDER TOTAL", "Clear (F1)", "Park (F4)"}) EXPECT_TRUE(Shows(text)) << text;
  driver_->Click({(payAt.x0 + payAt.x1) / 2, (payAt.y0 + payAt.y1) / 2});
  Frame();
  EXPECT_EQ(payment_->starts, 0) << "an empty cart";
  Ring();
  for (const char* text : {"ORDER TOTAL", "₦1,500", "Clear (F1)", "Park (F4)"}) EXPECT_TRUE(Shows(text)) << text;
  ASSERT_NE(DrawnText("Choose payment (F2)"), nullptr);
  EXPECT_EQ(DrawnText("Choose payment (F2)")->rect, payAt) << "the first line moved it";
  Tap(Probe::PayButton(*panel_));
  EXPECT_EQ(payment_->starts, 1);
}

TEST_F(CartActionBlockTest, PayAndF2StartTheWizardOnceAndOnlyWithLines) {
  Press(toolkit::Key::kF2);
  EXPECT_EQ(payment_->starts, 0) << "an empty cart";
  Ring();
  // The click is queued while the cart has a line but handled after it was emptied, so the start
  // has to look at the cart again.
  ClickArea(&Probe::PayButton(*panel_));
  Cart().Clear();  // by another screen, before the frame that takes the click
  Frame();
  EXPECT_EQ(payment_->starts, 0) << "emptied meanwhile";
  Ring();
  Tap(Probe::PayButton(*panel_));
  EXPECT_EQ(payment_->starts, 1);
  EXPECT_TRUE(Shows("Payment wizard"));
  Press(toolkit::Key::kF2);
  EXPECT_EQ(payment_->starts, 1) << "not again while it runs";

  Press(toolkit::Key::kEscape);
  EXPECT_EQ(payment_->cancels, 1);
  EXPECT_TRUE(Shows("Choose payment (F2)")) << "the cart is back";
  Press(toolkit::Key::kEscape);
  EXPECT_EQ(payment_->cancels, 1) << "Escape cancels only a running wizard";
  Press(toolkit::Key::kF2);
  EXPECT_EQ(payment_->starts, 2);
  // F5 with the wizard running has to cancel it before the callback runs, which then notes false.
  Press(toolkit::Key::kF5);
  EXPECT_EQ(payment_->cancels, 2);
  EXPECT_THAT(switchedUserWhilePaying_, ::testing::ElementsAre(false)) << "cancelled, then signed out";
}

TEST_F(CartActionBlockTest, AStartEndsTheOpenQuantityEditWithWhatItHolds) {
  Ring();
  // The edit is left open with 4 typed and not confirmed. F2 has to commit it before the wizard
  // starts, or the old quantity would be paid for; -1 afterwards means that no edit is open.
  Probe::EditQuantity(*panel_, 0, "4");
  Press(toolkit::Key::kF2);
  EXPECT_EQ(Cart().Items()[0].Quantity, decimal::Decimal(4));
  EXPECT_EQ(Probe::EditingQuantity(*panel_), -1);
}

TEST_F(CartActionBlockTest, F4AndParkParkTheCartAndResizeThePools) {
  Press(toolkit::Key::kF4);
  EXPECT_EQ(TabCount(), 0u) << "nothing to park";
  Ring();
  // The pools hold one entry a cart line, so parking has to take them from 1 to 0 along with the
  // cart.
  EXPECT_EQ(Probe::LinePools(*panel_), 1u);
  Press(toolkit::Key::kF4);
  EXPECT_EQ(TabCount(), 1u);
  EXPECT_TRUE(Cart().IsEmpty());
  EXPECT_EQ(Probe::LinePools(*panel_), 0u);

  Ring();
  Tap(Probe::ParkButton(*panel_));
  EXPECT_EQ(TabCount(), 2u);

  Ring();
  Press(toolkit::Key::kF2);
  Press(toolkit::Key::kF4);
  EXPECT_EQ(TabCount(), 2u) << "no park while paying";
  EXPECT_FALSE(Cart().IsEmpty());
}

TEST_F(CartActionBlockTest, TheClearLabelFallsBackOnAnIdleTill) {
  Ring();
  Tap(Probe::ClearButton(*panel_));
  EXPECT_TRUE(Shows("Confirm clear"));
  const toolkit::DrawnItem* flash = DrawnText("Tap Clear again to reset this order");
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->color, components::StatusSuccess);
  Rest();
  driver_->Steady().Advance(4100ms);
  // Pump's result is checked, where Frame would not do: the panel itself must have asked for a
  // frame at the deadline, since the label falls back only when it is drawn again.
  ASSERT_TRUE(driver_->Pump([&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); }).value())
      << "the window's own frame at the end of the window";
  EXPECT_TRUE(Shows("Clear (F1)"));
  EXPECT_FALSE(Shows("Tap Clear again to reset this order"));
  EXPECT_FALSE(Cart().IsEmpty());
}

TEST_F(CartActionBlockTest, TheFlashGoesWithTheFirstFrameAfterItsDeadline) {
  Probe::SetActionFlash(*panel_, "Void requested");
  Frame();
  EXPECT_TRUE(Shows("Void requested"));
  // The flash lasts 5000 ms with the end excluded: at 4999 it is still drawn, and one more
  // millisecond reaches the deadline, where the frame clears it.
  driver_->Steady().Advance(4999ms);
  Frame();
  EXPECT_TRUE(Shows("Void requested"));
  driver_->Steady().Advance(1ms);
  Frame();
  EXPECT_FALSE(Shows("Void requested"));
  EXPECT_EQ(Probe::ActionFlashSlot(*panel_), "") << "cleared, not only hidden";
}

TEST_F(CartActionBlockTest, AVisibleAppPaymentSheetHoldsTheTill) {
  Ring();
  payment_->sheet = payment_panel::AppPaymentSheet{.hidden = false};
  Frame();
  EXPECT_TRUE(Shows("Pending scan checkout")) << "in place of the cart";
  EXPECT_TRUE(Shows("Order Summary"));
  // Both keys would act on this cart, which has a line, so it is the sheet alone that holds them
  // back.
  Press(toolkit::Key::kF2);
  Press(toolkit::Key::kF4);
  EXPECT_EQ(payment_->starts, 0);
  EXPECT_EQ(TabCount(), 0u);

  // The sheet still exists and is merely hidden, so visibility, not presence, is what blocks
  // input.
  payment_->sheet->hidden = true;
  Frame();
  EXPECT_TRUE(Shows("Choose payment (F2)"));
  EXPECT_FALSE(Shows("Order Summary"));
  Press(toolkit::Key::kF4);
  EXPECT_EQ(TabCount(), 1u) << "a hidden sheet lets input through";
}

}  // namespace
}  // namespace qb::register_panel
