/*
 * Checks what staff see and what reaches the server when they delete a parked tab, cancel a sale
 * the kitchen has, or hand back cash for a voided order. RegisterVoidsTest drives the whole panel:
 * it rings up or parks a sale, taps buttons found through probes, and reads the flash, the dialog,
 * the tabs and the requests. VoidCardsTest draws the attention cards alone, over the same module,
 * and holds their tasks so that a test picks the moment they run. A click acts when a later frame
 * reads it, so the tap helpers draw a frame after clicking.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/ui/panels/register/testing/register_fixture.h"
#include "internal/ui/panels/register/voids/testing/void_probe.h"
#include "internal/ui/panels/register/voids/testing/void_sales.h"
#include "internal/ui/panels/register/voids/void_ui.h"

namespace qb::register_panel {

// Finds the cards' buttons by key, with null for a button that has no entry. The tests use that
// null as a result too: a card without a Dismiss button cannot be cleared.
struct VoidAttentionProbe {
  static std::size_t ReturnButtons(const voidAttention& a) { return a.returnBtns_.size(); }
  static toolkit::Clickable* Return(voidAttention& a, const std::string& key) {
    auto found = a.returnBtns_.find(key);
    return found == a.returnBtns_.end() ? nullptr : &found->second;
  }
  static toolkit::Clickable* Dismiss(voidAttention& a, const std::string& id) {
    auto found = a.dismissBtns_.find(id);
    return found == a.dismissBtns_.end() ? nullptr : &found->second;
  }
};

namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using testing::Probe;
using Dialog = VoidDialogProbe;

constexpr const char* kTabVoidPath = "/v1/api/orders/42/tab-voids/";

checkout::SearchResult dish(std::string id, std::string name) {
  return {.PublicID = std::move(id), .Name = std::move(name), .Price = "1500", .Currency = "NGN"};
}

class RegisterVoidsTest : public testing::RegisterTest {
 protected:
  checkout::Cart& Cart() { return *module_->Cart(); }
  // The list is returned by value, so a test calls this again after each step to see the current
  // tabs.
  std::vector<checkout::DraftTab> Tabs() { return module_->DraftTabs()->Tabs(); }
  // Parks a one-dish sale; `fired` marks it sent, `reference` gives it its
  // kitchen reference.
  checkout::DraftTab Park(bool fired, bool reference) {
    Cart().AddItem(dish("d1", "Suya"));
    // The call is made for its effect on the cart, so the returned reference is dropped. It has to
    // happen before ParkCurrent, as does the fired mark, for the parked tab to carry them.
    if (reference) (void)Cart().StationReference();
    Cart().SetStationFired(fired);
    const std::string id = module_->DraftTabs()->ParkCurrent(Cart());
    for (const checkout::DraftTab& tab : Tabs()) {
      if (tab.ID == id) return tab;
    }
    // ADD_FAILURE records the failure without returning, which a function with a return value
    // needs; the ASSERT macros work only in void functions.
    ADD_FAILURE() << "not parked";
    return {};
  }
  // A sale in the cart that went to the kitchen.
  void RingUpSent(int lines) {
    // Each line gets its own product: RingUpSent(2) adds d0 and d1.
    for (int i = 0; i < lines; ++i) Cart().AddItem(dish("d" + std::to_string(i), "Dish " + std::to_string(i)));
    (void)Cart().StationReference();
    Cart().SetStationFired(true);
    // The frame draws the new lines, so that their buttons are there to be tapped.
    Frame();
  }
  // The first frame draws the chip of a tab that was only just parked, so its close button can be
  // found; the second one reads the click.
  void TapClose(const checkout::DraftTab& tab) {
    Frame();
    ClickArea(Probe::TabClose(*panel_, tab.ID));
    Frame();
  }
  void Tap(const toolkit::Clickable& button) {
    ClickArea(&button);
    Frame();
  }
};

// Goes through the three kinds of tab in turn: not sent, sent without a reference, and sent with
// one. Only the last opens the cancel dialog; the others go on a second tap.
TEST_F(RegisterVoidsTest, DeletingAParkedTab) {
  Open({.idle = true});
  // This tab has a reference but was not fired, which shows that a reference alone does not make a
  // sale sent.
  const checkout::DraftTab unsent = Park(false, true);
  TapClose(unsent);
  EXPECT_EQ(Probe::ActionFlash(*panel_), "Tap delete again to remove " + unsent.Label);
  // The delete flow takes its time from the steady clock, so moving that clock is enough to let
  // the first tap's arm lapse.
  driver_->Steady().Advance(4100ms);
  TapClose(unsent);
  EXPECT_EQ(Tabs().size(), 1u) << "the arm had lapsed: this tap arms again";
  TapClose(unsent);
  EXPECT_EQ(Probe::ActionFlash(*panel_), unsent.Label + " deleted");
  EXPECT_TRUE(Tabs().empty());

  // Fired but without a reference: it can still be deleted, but the flash warns staff to tell the
  // kitchen themselves.
  const checkout::DraftTab blind = Park(true, false);
  TapClose(blind);
  EXPECT_EQ(Probe::ActionFlash(*panel_),
            "Tap delete again to remove " + blind.Label + ". Tell the kitchen: it gets no cancel ticket.");
  TapClose(blind);
  EXPECT_TRUE(Tabs().empty());

  const checkout::DraftTab sent = Park(true, true);
  TapClose(sent);
  EXPECT_TRUE(Shows("Cancel tab · " + sent.Label)) << "the kitchen has it: cancelled, not deleted";
  EXPECT_EQ(Tabs().size(), 1u);
}

TEST_F(RegisterVoidsTest, ATabWithAPendingCancelCannotBeDeleted) {
  server_->Script("POST", kTabVoidPath, {Json(200, R"({"void":{"id":"v-9","status":"pending_approval"}})")});
  Open({.idle = true});
  const checkout::DraftTab sent = Park(true, true);
  // The cancel is requested straight from the engine, so its pending record exists before the
  // close button is tapped.
  checkout::VoidRequestOutcome asked = module_->Voids()->RequestTabVoid(ctx_, "wrong_items", "", sent);
  ASSERT_TRUE(asked.Outcome) << asked.Outcome.error().Message();
  TapClose(sent);
  EXPECT_EQ(Probe::ActionFlash(*panel_), "Cancel pending approval for " + sent.Label);
  EXPECT_FALSE(Shows("Cancel tab · " + sent.Label));
  EXPECT_EQ(Tabs().size(), 1u);
}

TEST_F(RegisterVoidsTest, AKitchenSentCartIsCancelledNotCleared) {
  server_->Script("POST", kTabVoidPath, {Json(200, R"({"void":{"id":"v-9","status":"pending_approval"}})")});
  Open({.idle = true});
  // With a single line, deleting it would empty the cart, which is the same as clearing a sale the
  // kitchen has.
  RingUpSent(1);
  // The last line's delete asks for the same cancel as Clear.
  Tap(*Probe::DeleteButton(*panel_, 0));
  EXPECT_TRUE(Shows("Cancel tab · this order"));
  // The dialog is closed again here, so that the next check proves Clear opens it by itself.
  Tap(Dialog::Keep(Probe::Voids(*panel_)));
  Tap(Probe::ClearButton(*panel_));
  ASSERT_TRUE(Shows("Cancel tab · this order"));
  EXPECT_EQ(Cart().ItemCount(), 1u);

  Tap(Dialog::Reason(Probe::Voids(*panel_), "wrong_items"));
  Tap(Dialog::Confirm(Probe::Voids(*panel_)));
  Tap(Dialog::Confirm(Probe::Voids(*panel_)));
  // On confirming, parkForTabVoid moves the sale from the cart into a tab, so both changes show
  // before the request is settled.
  EXPECT_TRUE(Cart().IsEmpty()) << "the cart is parked for the cancel";
  ASSERT_EQ(Tabs().size(), 1u);
  Settle();
  EXPECT_EQ(RequestsTo(kTabVoidPath).size(), 1u);
  const std::vector<checkout::VoidRecord> records = module_->Voids()->Records();
  ASSERT_EQ(records.size(), 1u);
  // The record must name the tab the cart was just parked as, or the pending cancel would not be
  // tied to it.
  EXPECT_EQ(records[0].TabID, Tabs()[0].ID);
  EXPECT_EQ(Probe::ActionFlash(*panel_), describeVoid(records[0]).title);
  EXPECT_FALSE(Shows("Cancel tab · this order"));
}

// The dialog keeps a snapshot of the sale it was opened for. On confirming, parkForTabVoid
// compares its station reference with that of the cart, finds a different sale and gives no tab,
// so nothing is parked or sent.
TEST_F(RegisterVoidsTest, TheCancelParksOnlyTheSaleItWasOpenedFor) {
  Open({.idle = true});
  RingUpSent(2);
  Tap(Probe::ClearButton(*panel_));
  ASSERT_TRUE(Shows("Cancel tab · this order"));
  // Another screen moved on to a new sale meanwhile.
  Cart().Clear();
  Cart().AddItem(dish("n1", "Tea"));
  Tap(Dialog::Reason(Probe::Voids(*panel_), "wrong_items"));
  Tap(Dialog::Confirm(Probe::Voids(*panel_)));
  Tap(Dialog::Confirm(Probe::Voids(*panel_)));
  EXPECT_TRUE(Shows("This tab is no longer open."));
  EXPECT_TRUE(Tabs().empty());
  // The sent sale had two lines and the new one has one, so a count of 1 shows that the new sale
  // was left alone.
  EXPECT_EQ(Cart().ItemCount(), 1u);
  EXPECT_TRUE(RequestsTo(kTabVoidPath).empty());
}

// The cards of this till's voids, over the register's engine.
class VoidCardsTest : public RegisterVoidsTest {
 protected:
  // The driver is set after the base class has done its part, so the frames of these tests go to
  // this one.
  void SetUp() override {
    RegisterVoidsTest::SetUp();
    driver_ = toolkit::testing::Headless::New({.sizeDp = {900, 700}, .density = 1});
  }
  // Tasks go to held_ and wait there until a test takes them, which lets it tap again while a
  // confirmation is under way.
  VoidHost Host() {
    return {.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady(), .logger = log_.Logger(),
            .limits = {}};
  }
  void Draw(voidAttention& cards) {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { cards.Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // ASSERT_NE leaves only this helper, not the test, but it keeps a null button from reaching
  // ClickArea.
  void Tap(voidAttention& cards, toolkit::Clickable* button) {
    ASSERT_NE(button, nullptr);
    ClickArea(button);
    Draw(cards);
  }
  // The frame after the tasks lets the cards show what the tasks changed.
  void RunHeld(voidAttention& cards) {
    for (clock::Task& task : held_.Take()) task();
    Draw(cards);
  }
};

TEST_F(VoidCardsTest, AHandBackIsConfirmedOnceThenTheCardClears) {
  // The first reply leaves a cash leg of 2500 as required; the reply to the confirmation below
  // gives the same leg back as returned.
  server_->Script("POST", testing::kOrderVoidPath,
                  {Json(200, R"({"void":{"id":"v-1","status":"completed","till_refunds":[{"payment_id":"p-1",)"
                             R"("method":"cash","amount":"2500","currency":"NGN","status":"required"}]}})")});
  server_->Script("POST", "/v1/api/orders/42/voids/v-1/confirm-returned/",
                  {Json(200, R"({"void":{"id":"v-1","status":"completed","till_refunds":[{"payment_id":"p-1",)"
                             R"("method":"cash","amount":"2500","currency":"NGN","status":"returned"}]}})")});
  checkout::VoidRequestOutcome asked = module_->Voids()->RequestOrderVoid(ctx_, "wrong_items", "", testing::PaidSale());
  ASSERT_TRUE(asked.Outcome) << asked.Outcome.error().Message();
  auto cards = newVoidAttention(Host(), [module = module_] { return module->Voids(); });
  Draw(*cards);
  const std::string id = asked.Record.ClientRequestID;
  ASSERT_EQ(module_->Voids()->Records().size(), 1u);
  ASSERT_TRUE(Shows("Return ₦2,500 cash to the customer.")) << describeVoid(module_->Voids()->Records()[0]).message;
  EXPECT_TRUE(Shows("Cash returned"));
  EXPECT_EQ(VoidAttentionProbe::Dismiss(*cards, id), nullptr) << "money still owed: not clearable";

  // The key of a return button is the record's client request id, a bar and the payment's id, so
  // each leg of a void has its own button.
  toolkit::Clickable* returned = VoidAttentionProbe::Return(*cards, id + "|p-1");
  Tap(*cards, returned);
  Tap(*cards, returned);
  // Nothing has run up to here, so both taps fell while the first confirmation was waiting; one
  // task means the second tap queued none.
  std::vector<clock::Task> confirms = held_.Take();
  ASSERT_EQ(confirms.size(), 1u) << "a second tap while it is confirmed does nothing";
  confirms[0]();
  Draw(*cards);
  Draw(*cards);
  EXPECT_TRUE(Shows("Order 1042 voided"));
  EXPECT_FALSE(Shows("Cash returned"));
  EXPECT_EQ(VoidAttentionProbe::ReturnButtons(*cards), 0u) << "the confirmed leg's button is dropped";
  EXPECT_EQ(RequestsTo("/v1/api/orders/42/voids/v-1/confirm-returned/").size(), 1u);
  EXPECT_EQ(cards->errFor(id), "");

  // With the leg returned, the card now has the Dismiss button that was null before.
  Tap(*cards, VoidAttentionProbe::Dismiss(*cards, id));
  RunHeld(*cards);
  Draw(*cards);
  EXPECT_TRUE(module_->Voids()->Records().empty());
  EXPECT_FALSE(Shows("Order 1042 voided"));
}

// Covers the refusal: the card must show the error and keep its button, so that the cash is not
// taken as handed back.
TEST_F(VoidCardsTest, AFailedHandBackShowsOnItsCard) {
  // A record the engine does not hold: its confirmation is refused.
  checkout::VoidRecord gone;
  gone.ClientRequestID = "crid-gone";
  gone.Kind = "order";
  gone.OrderNumber = "77";
  gone.Phase = "queued_offline";
  gone.Offline = true;
  gone.Target.Currency = "NGN";
  // One paid cash payment of 300 gives the card its leg to return, under the key "crid-gone|p-7".
  gone.Target.Payments = {{.ID = "p-7", .Method = "cash", .Name = "Cash", .Amount = "300", .Paid = true}};
  // The last argument supplies the records to draw in place of the engine's own. It captures gone
  // by reference, so gone has to be declared before the cards and outlive them.
  voidAttention cards(Host(), [module = module_] { return module->Voids(); }, {},
                      [&] { return std::vector<checkout::VoidRecord>{gone}; });
  Draw(cards);
  EXPECT_TRUE(Shows("Order 77 voided"));
  Tap(cards, VoidAttentionProbe::Return(cards, "crid-gone|p-7"));
  RunHeld(cards);
  EXPECT_TRUE(Shows("Could not record it: This void is no longer on this till"));
  EXPECT_TRUE(Shows("Cash returned")) << "the leg is still owed";
  // The error is kept under the record's client request id, so it shows on that card.
  EXPECT_EQ(cards.errFor("crid-gone"), "Could not record it: This void is no longer on this till");
}

}  // namespace
}  // namespace qb::register_panel
