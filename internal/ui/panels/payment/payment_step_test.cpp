/*
 * Plays the cashier at the payment step: clicks and typing go in through the window driver, frames
 * are run, and the results are read from the recorded drawing, the wizard's state and the requests
 * the fake server saw. A press is only taken by the next frame, so nearly every action is followed
 * by Frame(). Background work goes to a held task runner, which lets a test look at the wizard
 * while a coupon check is pending and then release it with RunAll(). Figures are worked out on a
 * sale of 100 unless a test changes the cart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <string>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::payment_panel {
namespace {

using Wizard = PaymentWizardProbe;
using connect::testing::Json;

constexpr const char* kCouponPath = "/v1/api/deals/42/validate-coupon/";
constexpr const char* kProbePath = "/v1/api/probe/";
// Cash, store credit, card and bank transfer.
constexpr const char* kStepMethods =
    R"([{"id": 1, "name": "Cash", "is_active": true, "type": {"id": 1, "code": "cash", "is_active": true}},
        {"id": 2, "name": "Credit", "is_active": true, "type": {"id": 2, "code": "store_credit", "is_active": true}},
        {"id": 3, "name": "Card", "is_active": true, "type": {"id": 3, "code": "card", "is_active": true}},
        {"id": 4, "name": "Bank Transfer", "is_active": true, "type": {"id": 4, "code": "bank_transfer", "is_active": true}}])";
// The wizard stores the chosen channel as an index into this list, not as its id: Pickup is 0,
// Delivery is 1.
constexpr const char* kTwoChannels =
    R"([{"id": "5", "name": "Pickup", "is_active": true}, {"id": "6", "name": "Delivery", "is_active": true}])";
// Takes 20 off the sale of 100, which is why the coupon tests expect a total of 80.
constexpr const char* kSave20 =
    R"({"valid": true, "discount_amount": "20", "deal": {"id": "d9", "name": "Lunch deal", "kind": "percentage"}})";

// Builds an active method whose type shares its id, for tests that replace the wizard's method
// list directly.
checkout::PaymentMethod Method(std::int64_t id, std::string name, std::string code) {
  return {.ID = id, .Name = std::move(name), .IsActive = true, .Type = {.ID = id, .Code = std::move(code), .IsActive = true}};
}

// The payment step of the real wizard over the real checkout module and the
// fake backend, on a sale of 100; its coupon checks give up after 300 ms.
class PaymentStepTest : public register_panel::testing::RegisterTest {
 protected:
  // The replies are scripted before the panel opens, so they are in place for whatever asks first.
  // The panel's payment flow is then replaced by a wizard with the held task runner and the short
  // coupon limit.
  void SetUp() override {
    RegisterTest::SetUp();
    server_->Script("GET", kMethodsPath, {Json(200, kStepMethods)});
    server_->Script("GET", kChannelsPath, {Json(200, kTwoChannels)});
    server_->Script("GET", "/v1/api/pos-pay/store/42/capability/", {Json(200, R"({"enabled": false})")});
    Open({.sizeDp = {1280, 1100}, .idle = true});
    register_panel::testing::Probe::UsePaymentFlow(
        *panel_,
        std::make_unique<PaymentWizard>(
            module_, screen_kit::RegisterHost{.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
            log_.Logger(), PaymentWizardOptions{.couponLimit = std::chrono::milliseconds(300)}));
    module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
    Frame();
  }
  PaymentWizard& W() { return Wizard::Of(*panel_); }
  // Dereferences the payment state, so the payment step must have been entered first.
  const checkout::PaymentState& State() { return *Wizard::Payment(W()); }

  // Aims at the middle of the text as the last frame drew it, so that frame has to be current. The
  // failed assertion leaves this helper only; the calling test goes on.
  void ClickText(std::string_view text) {
    const toolkit::DrawnItem* item = DrawnText(text);
    ASSERT_NE(item, nullptr) << "not drawn: " << text;
    driver_->Click({(item->rect.x0 + item->rect.x1) / 2, (item->rect.y0 + item->rect.y1) / 2});
  }
  // Clicks the input area right of the text on its row (a toggle's switch).
  void ClickRightOf(std::string_view text) {
    const toolkit::DrawnItem* item = DrawnText(text);
    ASSERT_NE(item, nullptr) << "not drawn: " << text;
    const int middle = (item->rect.y0 + item->rect.y1) / 2;
    // Takes the first recorded area that starts at or beyond the text's right edge and spans its
    // middle height.
    for (const auto& area : driver_->Record().areas) {
      if (area.rect.x0 >= item->rect.x1 && area.rect.y0 <= middle && area.rect.y1 >= middle) {
        driver_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
        return;
      }
    }
    ADD_FAILURE() << "nothing to click right of " << text;
  }
  // The first text drawn that starts with `prefix`; empty when none.
  std::string ShownStartingWith(std::string_view prefix) const {
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text.starts_with(prefix)) return item.text;
    }
    return "";
  }
  // Whether the frame drew `text`, on one line or wrapped over several.
  bool ShowsWrapped(std::string_view text) const {
    std::string all;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      // A space after each piece joins wrapped lines again, so a sentence is found wherever it was
      // broken between words.
      if (item.kind == toolkit::DrawnItem::Kind::kText) all += item.text + " ";
    }
    return all.find(text) != std::string::npos;
  }
  // The figure drawn under "Remaining".
  const toolkit::DrawnItem* RemainingShown() const {
    // Relies on the drawing order: the figure is the item right after its label. Stopping one
    // short of the end keeps the following item in range.
    const auto& items = driver_->Record().items;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
      if (items[i].kind == toolkit::DrawnItem::Kind::kText && items[i].text == "Remaining") return &items[i + 1];
    }
    return nullptr;
  }
  // Only an exact match of the total counts as settled. An overpaid sale shows a negative figure
  // in the danger colour, just like one still owing.
  void ExpectRemaining(const std::string& shown, bool settled) {
    const toolkit::DrawnItem* remaining = RemainingShown();
    ASSERT_NE(remaining, nullptr);
    EXPECT_EQ(remaining->text, shown);
    EXPECT_EQ(remaining->color, settled ? components::StatusSuccess : components::StatusDanger);
  }

  // Opens the wizard and enters the payment step without a customer.
  void EnterAnonymous() {
    // Settle() lets the method and channel lists arrive before the step is entered; one test below
    // skips it to see the step without them.
    Press(toolkit::Key::kF2);
    Settle();
    ClickText("Anonymous Checkout");
    Frame();
    ASSERT_EQ(Wizard::Step(W()), kPaymentStep);
    Settle();  // the count of the sales waiting
  }
  // Enters it with Ada chosen from the search, her store credit as given.
  void EnterAsAda(const std::string& credit) {
    // The credit is pasted into the JSON as it stands, so a caller passes it with its own quotes,
    // as in R"("30")".
    server_->Script("GET", kCheckoutCustomersPath,
                    {Json(200, R"([{"id": "c1", "display_name": "Ada Obi", "store_credit": )" + credit + "}]")});
    Press(toolkit::Key::kF2);
    Settle();
    ClickArea(&Wizard::SearchField(W()).Editor);
    Frame();
    Type("Ada");
    // The customer's button exists only once the search has answered, so the click has to wait for
    // it.
    Pause();
    ClickText("Ada Obi");
    Frame();
    ASSERT_EQ(Wizard::Step(W()), kPaymentStep);
  }
  // Does nothing once the wizard is closed, so Escape is not sent to the register behind it.
  void Leave() {
    if (W().active()) Press(toolkit::Key::kEscape);
  }
  // Types into a field, after what it holds.
  void TypeInto(components::TextField& field, const std::string& text) {
    ClickArea(&field.Editor);
    // This frame takes the click that focuses the field; typed before it, the text would have no
    // field to go to.
    Frame();
    Type(text);
  }
  void TypeAmount(std::size_t method, const std::string& text) { TypeInto(Wizard::AmountField(W(), method), text); }
  // `method` is the row's place on screen, counted from 0.
  void UseRemaining(std::size_t method) {
    const toolkit::DrawnItem* name = nullptr;
    std::size_t seen = 0;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      // The counter stands last in the condition, so it advances only on a matching text. Further
      // matches raise it past `method` and cannot replace the one found.
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == "Use remaining" && seen++ == method) name = &item;
    }
    ASSERT_NE(name, nullptr);
    driver_->Click({(name->rect.x0 + name->rect.x1) / 2, (name->rect.y0 + name->rect.y1) / 2});
    Frame();
    // The first frame takes the press and fills the field; after the second the drawn figures show
    // the result.
    Frame();
  }
  // Written as name/id/code=amount. The amount loses its trailing zeros, so 19.50 typed reads 19.5
  // here.
  std::vector<std::string> Splits() {
    std::vector<std::string> splits;
    for (const checkout::PaymentSplit& s : State().Splits) {
      splits.push_back(s.MethodName + "/" + std::to_string(s.MethodID) + "/" + s.MethodCode + "=" + s.Amount.String());
    }
    return splits;
  }
  // The till goes offline as the client's own request fails.
  void GoOffline() {
    // The dropped reply is scripted for a path of its own, so the replies and request counts of
    // the other paths stay as the test set them.
    server_->Script("GET", kProbePath, {fakes::Reply{.drop = true}});
    EXPECT_FALSE(connect_->APIClient()->Get(ctx_, kProbePath));
    ASSERT_FALSE(module_->IsOnline());
  }
  // Leaves the check waiting in held_. Nothing reaches the server, and the cart stays as it is,
  // until the test calls RunAll().
  void ApplyCoupon(const std::string& code) {
    TypeInto(Wizard::CouponField(W()), code);
    ClickText("Apply");
    Frame();
  }
  std::size_t CouponChecks() const { return RequestsTo(kCouponPath).size(); }
};

// Covers the route from typed text to splits to the drawn remaining. A symbol and separators are
// accepted, so ₦1,200.50 counts as 1200.5 and leaves 100 - 1200.50 = -1100.50. For 33.335 the
// split keeps all three decimals while the remaining 66.665 is drawn as 66.67, so rounding belongs
// to the display alone.
TEST_F(PaymentStepTest, AmountsSyncIntoSplitsAndTheRemainingFollows) {
  struct Case {
    const char* name;
    std::vector<std::string> typed;  // by visible method: Cash, Card, Bank Transfer
    std::vector<std::string> splits;
    std::string remaining;
  };
  const Case cases[] = {
      {"complete", {"60", "40"}, {"Cash/1/cash=60", "Card/3/card=40"}, "₦0.00"},
      {"three ways", {"50", "30.5", "19.50"}, {"Cash/1/cash=50", "Card/3/card=30.5", "Bank Transfer/4/bank_transfer=19.5"}, "₦0.00"},
      {"unparsable", {"60", "abc"}, {"Cash/1/cash=60"}, "₦40.00"},
      {"zero and negative", {"0", "0.00", "-5"}, {}, "₦100.00"},
      {"symbol and separators", {"₦1,200.50"}, {"Cash/1/cash=1200.5"}, "₦-1,100.50"},
      {"spaces", {" 25 ", "", "$75"}, {"Cash/1/cash=25", "Bank Transfer/4/bank_transfer=75"}, "₦0.00"},
      {"part", {"", "33.335"}, {"Card/3/card=33.335"}, "₦66.67"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnterAnonymous();
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      // An empty entry skips its row but still uses up the index, which is how a case can fill
      // Card and leave Cash blank.
      if (!c.typed[i].empty()) TypeAmount(i, c.typed[i]);
    }
    Frame();
    EXPECT_EQ(Splits(), c.splits);
    ExpectRemaining(c.remaining, c.remaining == "₦0.00");
    // Complete means nothing remaining and nothing over: the case with -1100.50 must not count as
    // complete.
    EXPECT_EQ(State().IsComplete(), c.remaining == "₦0.00");
    Leave();
  }
}

// Replaces the method list under fields that are already filled, to show that a field belongs to a
// position and not to a method.
TEST_F(PaymentStepTest, FieldsAndMethodsPairByIndexUpToTheShorterList) {
  EnterAnonymous();
  ASSERT_EQ(Wizard::AmountFields(W()), 3u);
  TypeAmount(2, "30");
  // Card is withdrawn: three fields, two methods.
  Wizard::Methods(W()) = {Method(1, "Cash", "cash"), Method(4, "Bank Transfer", "bank_transfer")};
  // Typing is what triggers the sync, so the splits are rebuilt against the new list here. The 30
  // in the third field is left out but stays in the field.
  TypeAmount(0, "10");
  EXPECT_EQ(Splits(), (std::vector<std::string>{"Cash/1/cash=10"})) << "the third field has no method";
  EXPECT_FALSE(Shows("Card"));
  // Then more methods than fields: the rows top the fields up.
  Wizard::Methods(W()) = {Method(1, "Cash", "cash"), Method(3, "Card", "card"), Method(4, "Bank Transfer", "bank_transfer"),
                          Method(7, "Voucher", "voucher")};
  // Drawing four rows makes the wizard add the fourth field; the three older ones keep their
  // texts.
  Frame();
  ASSERT_EQ(Wizard::AmountFields(W()), 4u);
  EXPECT_TRUE(Wizard::AmountField(W(), 3).Text().empty());
  EXPECT_EQ(Wizard::AmountField(W(), 3).Hint, "0.00");
  // The sync reads every row again, so the 30 typed earlier returns as the split of Bank Transfer,
  // now the third method once more. That leaves 100 - 10 - 30 - 25 = 35.
  TypeAmount(3, "25");
  EXPECT_EQ(Splits(), (std::vector<std::string>{"Cash/1/cash=10", "Bank Transfer/4/bank_transfer=30", "Voucher/7/voucher=25"}));
  ExpectRemaining("₦35.00", false);
}

// The button gives a field its own amount plus what remains. Each block enters the step afresh, so
// it starts with empty fields.
TEST_F(PaymentStepTest, UseRemainingPaysTheRestOfTheTotalWithThatMethod) {
  EnterAnonymous();
  UseRemaining(0);
  EXPECT_EQ(Wizard::AmountField(W(), 0).Text(), "100.00") << "an empty field";
  EXPECT_TRUE(State().IsComplete());
  // Nothing remains now, so a second press must keep the field's own 100 and neither double nor
  // clear it.
  UseRemaining(0);
  EXPECT_EQ(Wizard::AmountField(W(), 0).Text(), "100.00") << "the only field once complete";
  Leave();

  EnterAnonymous();
  TypeAmount(0, "60");
  // The 60 already in the field is part of the result: 60 + 40 remaining = 100.00.
  UseRemaining(0);
  EXPECT_EQ(Wizard::AmountField(W(), 0).Text(), "100.00") << "the field's own part kept";
  EXPECT_EQ(Splits(), (std::vector<std::string>{"Cash/1/cash=100"}));
  Leave();

  EnterAnonymous();
  TypeAmount(0, "60");
  TypeAmount(2, "abc");
  // The text "abc" adds nothing of its own, so the field receives just the 40 that Cash leaves
  // open.
  UseRemaining(2);
  EXPECT_EQ(Wizard::AmountField(W(), 2).Text(), "40.00") << "an unparsable field counts as zero";
  ExpectRemaining("₦0.00", true);
  Leave();

  EnterAnonymous();
  TypeAmount(0, "150");
  // With 150 against 100 the remaining is -50. The pressed field must stay empty instead of taking
  // a negative amount.
  UseRemaining(1);
  EXPECT_TRUE(Wizard::AmountField(W(), 1).Text().empty()) << "overpaid";
  EXPECT_EQ(Wizard::AmountField(W(), 0).Text(), "150");
  ExpectRemaining("₦-50.00", false);
}

// Without positive credit the toggle is left out altogether. The offline notice must be missing
// too, since the till is online here.
TEST_F(PaymentStepTest, NoCreditShowsNoToggle) {
  for (const char* credit : {R"("")", R"("0")", R"("0.00")", R"("-5")"}) {
    SCOPED_TRACE(credit);
    EnterAsAda(credit);
    EXPECT_TRUE(Shows("Customer: Ada Obi"));
    EXPECT_EQ(ShownStartingWith("Apply store credit"), "");
    EXPECT_FALSE(Shows("Store credit unavailable offline"));
    Leave();
  }
}

// Credit of 30 lowers the remaining from 100 to 70 without making a split, and switching it off
// again must leave the typed amounts as they are.
TEST_F(PaymentStepTest, PartialCreditLowersTheRemaining) {
  EnterAsAda(R"("30")");
  EXPECT_EQ(ShownStartingWith("Apply store credit"), "Apply store credit (₦30.00)");
  ClickRightOf("Apply store credit (₦30.00)");
  Frame();
  Frame();
  EXPECT_TRUE(Wizard::StoreCreditOn(W()));
  EXPECT_TRUE(State().UseStoreCredit);
  EXPECT_EQ(State().StoreCreditApplied.String(), "30");
  EXPECT_TRUE(Shows("Apply store credit (₦30.00) — applied ₦30.00"));
  ExpectRemaining("₦70.00", false);
  UseRemaining(1);
  EXPECT_EQ(Wizard::AmountField(W(), 1).Text(), "70.00");
  // The label grew by its applied part, and the lookup wants the whole text, so the second click
  // has to name the longer one.
  ClickRightOf("Apply store credit (₦30.00) — applied ₦30.00");
  Frame();
  Frame();
  EXPECT_FALSE(State().UseStoreCredit);
  EXPECT_TRUE(State().StoreCreditApplied.IsZero());
  // Card keeps the 70 it was filled with, so 100 - 70 = 30 is owed once the credit is off.
  ExpectRemaining("₦30.00", false);
}

// Credit of 150 is capped at the total of 100. The 40 typed before must vanish from both field and
// splits, or the sale would be overpaid by 40 from a row that is no longer drawn.
TEST_F(PaymentStepTest, CreditCoveringTheTotalEmptiesTheAmounts) {
  EnterAsAda(R"("150")");
  TypeAmount(0, "40");
  ClickRightOf("Apply store credit (₦150.00)");
  Frame();
  Frame();
  EXPECT_EQ(State().StoreCreditApplied.String(), "100");
  EXPECT_TRUE(State().Splits.empty());
  EXPECT_TRUE(Wizard::AmountField(W(), 0).Text().empty());
  EXPECT_TRUE(ShowsWrapped("Store credit covers the full amount — no other payment needed."));
  EXPECT_FALSE(Shows("Use remaining"));
  EXPECT_TRUE(Shows("Apply store credit (₦150.00) — applied ₦100.00"));
  ExpectRemaining("₦0.00", true);
}

// The credit was in use when the connection went, so the wizard has to take it back by itself:
// toggle off, nothing applied, and the remaining at 100 again.
TEST_F(PaymentStepTest, GoingOfflineSwitchesTheCreditOff) {
  EnterAsAda(R"("30")");
  ClickRightOf("Apply store credit (₦30.00)");
  Frame();
  ASSERT_TRUE(State().UseStoreCredit);
  GoOffline();
  Frame();
  Frame();
  EXPECT_FALSE(Wizard::StoreCreditOn(W()));
  EXPECT_FALSE(State().UseStoreCredit);
  EXPECT_TRUE(Shows("Store credit unavailable offline"));
  EXPECT_EQ(ShownStartingWith("Apply store credit"), "");
  ExpectRemaining("₦100.00", false);
  EXPECT_TRUE(Shows("Coupons unavailable offline"));
  EXPECT_FALSE(Shows("Coupon code"));
  EXPECT_TRUE(Shows("Cash")) << "every method stays";
  EXPECT_TRUE(Shows("Bank Transfer"));
}

// Before the coupon, 90 of credit and 10 in cash pay the 100. The coupon brings the total to 80,
// so the credit is cut to 80 and the cash has to go.
TEST_F(PaymentStepTest, ACouponThatBringsTheTotalUnderTheCreditLeavesTheCreditPayingAll) {
  server_->Script("POST", kCouponPath, {Json(200, kSave20)});
  EnterAsAda(R"("90")");
  ClickRightOf("Apply store credit (₦90.00)");
  Frame();
  TypeAmount(0, "10");
  ExpectRemaining("₦0.00", true);
  ApplyCoupon("SAVE20");
  held_.RunAll();
  // One frame does it all: it finds the cart's new total, recomputes the credit and empties the
  // tender.
  Frame();
  EXPECT_EQ(State().OrderTotal.String(), "80");
  EXPECT_EQ(State().StoreCreditApplied.String(), "80");
  EXPECT_TRUE(State().Splits.empty()) << "the hidden cash would overpay";
  EXPECT_TRUE(Wizard::AmountField(W(), 0).Text().empty());
  Frame();
  EXPECT_TRUE(ShowsWrapped("Store credit covers the full amount — no other payment needed."));
  ExpectRemaining("₦0.00", true);
}

// Follows one coupon through its stages: pressed and busy, set on the cart by the task, then taken
// up by the wizard at the next frame. With 50 typed, the total of 80 leaves 30.
TEST_F(PaymentStepTest, ACouponLowersTheTotalAndTheRemainingFollowsAtTheNextFrame) {
  server_->Script("POST", kCouponPath, {Json(200, kSave20)});
  EnterAnonymous();
  TypeAmount(0, "50");
  ApplyCoupon("  SAVE20 ");
  EXPECT_TRUE(Wizard::CouponBusy(W()));
  EXPECT_TRUE(Shows("…"));
  // Between this call and the next frame the cart already has the coupon while the wizard still
  // looks busy, and the two checks below pin down that gap.
  held_.RunAll();
  EXPECT_EQ(module_->Cart()->Coupon()->Code, "SAVE20") << "the task puts the coupon on the cart";
  EXPECT_EQ(Wizard::CouponField(W()).Text(), "  SAVE20 ") << "the field waits for the frame";
  Frame();
  EXPECT_FALSE(Wizard::CouponBusy(W()));
  EXPECT_TRUE(Wizard::CouponField(W()).Text().empty());
  EXPECT_TRUE(Wizard::CouponError(W()).empty());
  EXPECT_EQ(State().OrderTotal.String(), "80");
  Frame();
  ExpectRemaining("₦30.00", false);
  EXPECT_TRUE(Shows("Coupon: SAVE20"));
  EXPECT_TRUE(Shows("Lunch deal • −₦20"));
  EXPECT_FALSE(Shows("Coupon code"));
  const std::vector<fakes::RecordedRequest> sent = RequestsTo(kCouponPath);
  ASSERT_EQ(sent.size(), 1u);
  // The code was typed with spaces around it; the request must carry it trimmed.
  EXPECT_NE(sent[0].body.find(R"("coupon_code":"SAVE20")"), std::string::npos);

  // Remove: the coupon off the cart and the total back.
  Wizard::CouponField(W()).Editor.SetText("typed");
  // The field was given a text first, so the check below proves that removing empties it as well.
  // The total returns to 100, and with 50 typed 50 remain.
  ClickText("Remove");
  Frame();
  Frame();
  EXPECT_FALSE(module_->Cart()->Coupon());
  EXPECT_TRUE(Wizard::CouponField(W()).Text().empty());
  EXPECT_EQ(State().OrderTotal.String(), "100");
  ExpectRemaining("₦50.00", false);
  EXPECT_TRUE(Shows("Coupon code"));
}

// A deal can be valid and take nothing off the total. "Applied" stands where its name would be,
// and the remaining stays at 100.
TEST_F(PaymentStepTest, AFreeDeliveryDealWithoutNameShowsApplied) {
  server_->Script("POST", kCouponPath, {Json(200, R"({"valid": true, "discount_amount": "0", "deal": {"id": "d2", "kind": "free_delivery"}})")});
  EnterAnonymous();
  ApplyCoupon("SHIPFREE");
  held_.RunAll();
  Frame();
  ASSERT_TRUE(module_->Cart()->Coupon());
  EXPECT_TRUE(module_->Cart()->Coupon()->FreeDelivery);
  EXPECT_TRUE(Shows("Applied • −₦0"));
  ExpectRemaining("₦100.00", false);
}

// The first press leaves a check waiting and turns the button's label into "…". Clicking that and
// pressing Enter must not start another, so one task is held and one request is sent.
TEST_F(PaymentStepTest, TwoQuickPressesMakeOneCheck) {
  server_->Script("POST", kCouponPath, {Json(200, R"({"valid": false, "error": "Coupon expired"})")});
  EnterAnonymous();
  ApplyCoupon("OLD");
  ClickText("…");
  Frame();
  Press(toolkit::Key::kEnter);
  EXPECT_EQ(held_.Held(), 1u);
  held_.RunAll();
  Frame();
  EXPECT_EQ(CouponChecks(), 1u);
  EXPECT_EQ(Wizard::CouponError(W()), "Coupon expired");
  EXPECT_TRUE(Shows("Coupon expired"));
  EXPECT_EQ(Wizard::CouponField(W()).Text(), "OLD") << "kept for a correction";
  EXPECT_FALSE(module_->Cart()->Coupon());
}

// The wizard stays open across the cases, so each one also shows that the failure before it
// cleared the busy state and allowed a new check.
TEST_F(PaymentStepTest, RefusalsShowTheEnginesText) {
  struct Case {
    const char* name;
    fakes::Reply reply;
    std::string error;  // its start
  };
  const Case cases[] = {
      {"refused", Json(200, R"({"valid": false})"), "Invalid coupon code"},
      {"validation", Json(400, R"({"errors": ["Not for this store", {"message": "Used up"}]})"), "Not for this store\nUsed up"},
      {"past the limit", [] { fakes::Reply r = Json(200, kSave20); r.delay = std::chrono::seconds(5); return r; }(),
       "validate coupon: "},
  };
  EnterAnonymous();
  // The last reply comes after 5 s against a limit of 300 ms, so the check ends by its timeout.
  // Errors are compared by their start only, since what follows "validate coupon: " is not fixed
  // here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->Script("POST", kCouponPath, {c.reply});
    ApplyCoupon("X");
    held_.RunAll();
    Frame();
    EXPECT_TRUE(Wizard::CouponError(W()).starts_with(c.error)) << Wizard::CouponError(W());
    EXPECT_FALSE(Wizard::CouponBusy(W()));
    EXPECT_FALSE(module_->Cart()->Coupon());
    // A refused code stays in the field and typing adds to it, so without this the next case would
    // send "XX".
    Wizard::CouponField(W()).Editor.SetText("");
  }
}

// One dropped reply has two effects: the check fails with its error, and the module goes offline,
// which the next drawing already shows.
TEST_F(PaymentStepTest, ADroppedConnectionFailsTheCheckAndTakesTheTillOffline) {
  server_->Script("POST", kCouponPath, {fakes::Reply{.drop = true}});
  EnterAnonymous();
  ApplyCoupon("SAVE20");
  held_.RunAll();
  Frame();
  EXPECT_TRUE(Wizard::CouponError(W()).starts_with("validate coupon: ")) << Wizard::CouponError(W());
  EXPECT_FALSE(module_->IsOnline());
  EXPECT_TRUE(Shows("Working offline"));
  EXPECT_TRUE(Shows("Coupons unavailable offline"));
}

// Each block satisfies the guard tested before it and trips another, so the message tells which
// guard answered.
TEST_F(PaymentStepTest, TheGuardsComeInOrder) {
  EnterAnonymous();
  ClickText("Apply");
  Frame();
  EXPECT_EQ(Wizard::CouponError(W()), "Enter a coupon code");
  EXPECT_TRUE(Shows("Enter a coupon code"));

  Wizard::CouponField(W()).Editor.SetText("  ");
  ClickText("Apply");
  Frame();
  EXPECT_EQ(Wizard::CouponError(W()), "Enter a coupon code") << "spaces alone";

  Wizard::CouponField(W()).Editor.SetText("SAVE20");
  // The code is filled in and the till online, so the empty cart is the first thing left to object
  // to.
  module_->Cart()->Clear();
  ClickText("Apply");
  Frame();
  EXPECT_EQ(Wizard::CouponError(W()), "Add items to the cart first");

  // Pressed while online, taken after the till went offline.
  module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
  Frame();
  ClickText("Apply");
  // The press is already waiting when the connection goes. The frame that takes it checks the
  // connection first, so a good code and a filled cart do not help.
  GoOffline();
  Frame();
  EXPECT_EQ(Wizard::CouponError(W()), "Coupons need a connection");
  EXPECT_EQ(CouponChecks(), 0u);
  EXPECT_EQ(held_.Held(), 0u);
}

// The idle module still has a cart and counts as online, so the press passes the earlier guards
// and stops at the absent service.
TEST_F(PaymentStepTest, WithoutACouponServiceNothingIsSent) {
  // An engine that never started has no services.
  auto idle = checkout::NewModule(nullptr, nullptr, {.Clock = clock_});
  idle->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
  auto wizard = std::make_unique<PaymentWizard>(
      idle, screen_kit::RegisterHost{.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
      log_.Logger());
  // The reference is taken before the pointer is moved into the panel. Only ownership changes
  // hands, so it keeps naming the same wizard.
  PaymentWizard& w = *wizard;
  register_panel::testing::Probe::UsePaymentFlow(*panel_, std::move(wizard));
  w.Start();
  // Puts the wizard on the payment step directly, with its method and coupon code supplied, since
  // this module has no services to load them from.
  Wizard::StagePayment(w, {.methods = {Method(1, "Cash", "cash")}, .couponCode = "SAVE20"});
  Frame();
  ClickText("Apply");
  Frame();
  EXPECT_EQ(Wizard::CouponError(w), "Coupon service unavailable");
  EXPECT_FALSE(Wizard::CouponBusy(w));
}

// Leaving the wizard does not empty the cart, so the second item joins the first: two items and a
// total of 200.
TEST_F(PaymentStepTest, TheLayoutTexts) {
  EnterAnonymous();
  EXPECT_TRUE(Shows("Payment Details"));
  EXPECT_TRUE(Shows("Customer: Anonymous"));
  EXPECT_TRUE(Shows("Cart Total"));
  EXPECT_TRUE(Shows("₦100.00"));
  EXPECT_TRUE(Shows("1 item"));
  EXPECT_TRUE(Shows("Payment Methods"));
  EXPECT_TRUE(Shows("Back"));
  EXPECT_TRUE(Shows("Place Order"));
  EXPECT_FALSE(Shows("Working offline"));
  Leave();
  module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
  EnterAnonymous();
  EXPECT_TRUE(Shows("2 items"));
  EXPECT_TRUE(Shows("₦200.00"));
}

// The register in a 1024 x 768 window beside the collapsed sidebar: the
// window less the rail, its rule and the register's inset.
constexpr toolkit::Point kSmallWindowRegister{1024 - 64 - 1 - 2 * 16, 768 - 2 * 16};

// The rectangles of what can be tapped or typed into, in drawing order; the
// steps' widgets are made anew for each sale, so their order, not their
// owners, tells one from another. Scrolling (the list's area and its bar)
// follows the column's length and is left out, as is whatever lies over `skip`.
std::vector<std::string> Controls(const toolkit::DrawRecord& record, std::vector<toolkit::Rect> skip = {}) {
  std::vector<std::string> controls;
  for (const toolkit::RecordedArea& area : record.areas) {
    // An area is skipped when it wholly encloses a given rectangle. That lets a caller pass just
    // the rectangle of a button's label and have the larger button left out.
    const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const toolkit::Rect& r) {
      return area.rect.x0 <= r.x0 && r.x1 <= area.rect.x1 && area.rect.y0 <= r.y0 && r.y1 <= area.rect.y1;
    });
    if (area.role == toolkit::Role::kNone || area.role == toolkit::Role::kList || area.rect.Empty() || skipped) {
      continue;
    }
    const toolkit::Rect& r = area.rect;
    controls.push_back(std::to_string(r.x0) + "," + std::to_string(r.y0) + " " + std::to_string(r.x1) + "," +
                       std::to_string(r.y1));
  }
  return controls;
}

// Gives the first area recorded for the owner, or an empty rectangle when it has none.
toolkit::Rect OwnedBy(const toolkit::DrawRecord& record, const void* owner) {
  for (const toolkit::RecordedArea& area : record.areas) {
    if (area.owner == owner) return area.rect;
  }
  return {};
}

// Returns a pointer into the record passed in, valid only as long as that record lives unchanged.
const toolkit::DrawnItem* TextIn(const toolkit::DrawRecord& record, std::string_view text) {
  for (const toolkit::DrawnItem& item : record.items) {
    if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) return &item;
  }
  return nullptr;
}

// Online and offline, both steps draw every control they share in the same
// place, and Place Order shows whole without scrolling in the small window.
TEST_F(PaymentStepTest, OnlineAndOfflineTheStepsKeepOneLayoutWithPlaceOrderInView) {
  // The size works out to 927 by 736: 1024 less 64, 1 and 32 across, and 768 less 32 down.
  driver_->SetSize(kSmallWindowRegister);
  // Holds copies of the records, because the driver's own one changes with each further frame.
  struct Steps {
    toolkit::DrawRecord customer, payment;
  };
  // Walks one sale through both steps and records each. The offline walk loses the connection only
  // after the wizard has settled, so both walks start from loaded lists.
  const auto walk = [&](bool offline) {
    Steps drawn;
    Press(toolkit::Key::kF2);
    Settle();
    if (offline) GoOffline();
    Frame();
    drawn.customer = driver_->Record();
    ClickText("Anonymous Checkout");
    Frame();
    Frame();
    drawn.payment = driver_->Record();
    Leave();
    return drawn;
  };
  const Steps online = walk(false);
  const Steps offline = walk(true);
  ASSERT_NE(TextIn(offline.payment, "Working offline"), nullptr);
  ASSERT_EQ(TextIn(online.payment, "Working offline"), nullptr);

  EXPECT_EQ(Controls(online.customer), Controls(offline.customer)) << "customer step";
  // Offline the coupon's field and Apply are not offered.
  const toolkit::DrawnItem* apply = TextIn(online.payment, "Apply");
  ASSERT_NE(apply, nullptr);
  // These two controls exist online only and are taken out before comparing. The coupon field is a
  // member of the wizard, so its address still matches the area recorded earlier.
  EXPECT_EQ(Controls(online.payment, {apply->rect, OwnedBy(online.payment, &Wizard::CouponField(W()).Editor)}),
            Controls(offline.payment))
      << "payment step";
  for (const toolkit::DrawRecord* record : {&online.payment, &offline.payment}) {
    const toolkit::DrawnItem* place = TextIn(*record, "Place Order");
    ASSERT_NE(place, nullptr);
    EXPECT_LE(place->rect.y1, kSmallWindowRegister.y);
    // Lying inside the window is not enough: a button scrolled below the edge of its column would
    // be cut off by its clip.
    EXPECT_LE(place->rect.y1, place->clip.y1) << "not scrolled out of view";
  }
}

// A figure typed into a narrow amount field reads whole once the cashier
// moves on.
TEST_F(PaymentStepTest, AnAmountReadsWholeOnceTheFieldLosesTheFocus) {
  driver_->SetSize(kSmallWindowRegister);
  EnterAnonymous();
  for (const char* amount : {"1500.00", "9700.00", "1234567.89"}) {
    SCOPED_TRACE(amount);
    components::TextField& card = Wizard::AmountField(W(), 1);
    // Typing adds to what the field holds, so the amount of the round before has to go first.
    card.Editor.SetText("");
    TypeAmount(1, amount);
    // Clicking a plain heading takes the focus away from the field, the state in which the figure
    // has to be readable.
    ClickText("Payment Methods");
    Frame();
    const toolkit::DrawnItem* shown = DrawnText(amount);
    ASSERT_NE(shown, nullptr) << "drawn as typed";
    const auto& areas = driver_->Record().areas;
    const auto field = std::find_if(areas.begin(), areas.end(), [&](const auto& a) { return a.owner == &card.Editor; });
    ASSERT_NE(field, areas.end());
    // The text must lie within both the field and its clip. The tighter of the two edges decides
    // on each side, so a figure scrolled partly out of view fails.
    EXPECT_GE(shown->rect.x0, std::max(field->rect.x0, shown->clip.x0)) << "from its first digit";
    EXPECT_LE(shown->rect.x1, std::min(field->rect.x1, shown->clip.x1)) << "to its last";
  }
}

// The first half queues two sales after the step was entered, so the banner must not know of them.
// The second half enters the step again and sees the count arrive.
TEST_F(PaymentStepTest, TheOfflineBannerCountsTheSalesWaitingOnATaskWhenTheStepIsEntered) {
  EnterAnonymous();
  EXPECT_FALSE(Shows("Working offline"));
  for (const char* id : {"o-1", "o-2"}) {
    ASSERT_TRUE(db_->Exec(ctx_,
                          "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, "
                          "created_at) VALUES (?, ?, ?, '42', '{}', 'queued', datetime('now'))",
                          id, std::string("key-") + id, std::string("OFF-") + id));
  }
  GoOffline();
  Frame();
  EXPECT_TRUE(Shows("Working offline"));
  EXPECT_TRUE(ShowsWrapped("Offline — Cash, Card & Bank Transfer only. This sale saves on-device and syncs "
                           "automatically when you're back online."))
      << "the methods the step offers; counted on entering only";
  Leave();

  Press(toolkit::Key::kF2);
  Settle();
  GoOffline();
  // Entering the step is what starts the count. Until Settle() lets the task finish, the number
  // stays 0 and the banner uses its wording without one.
  ClickText("Anonymous Checkout");
  Frame();
  // The queue is read on a task, never by the frame that enters the step,
  // which draws the banner without a count meanwhile.
  EXPECT_EQ(Wizard::OfflineQueued(W()), 0);
  EXPECT_TRUE(ShowsWrapped("Offline — Cash, Card & Bank Transfer only. This sale saves on-device"));
  Settle();
  Frame();
  EXPECT_EQ(Wizard::OfflineQueued(W()), 2);
  EXPECT_TRUE(ShowsWrapped(
      "Offline — Cash, Card & Bank Transfer only. 2 sale(s) waiting to sync. This one saves on-device too."));
}

// Goes through choosing, closing without a choice, and the fallback name for a selection that fits
// no channel.
TEST_F(PaymentStepTest, TheChannelRowAndItsPicker) {
  EnterAnonymous();
  EXPECT_TRUE(Shows("Fulfillment: Pickup"));
  EXPECT_FALSE(Shows("Delivery"));
  ClickText("Change");
  Frame();
  EXPECT_TRUE(Wizard::ChannelPickerOpen(W()));
  EXPECT_TRUE(Shows("Pickup"));
  ClickText("Delivery");
  Frame();
  Frame();
  EXPECT_FALSE(Wizard::ChannelPickerOpen(W()));
  EXPECT_EQ(Wizard::SelectedChannel(W()), 1);
  EXPECT_TRUE(Shows("Fulfillment: Delivery"));
  // Change works as a switch: this press opens the picker and the next one closes it with the
  // selection untouched.
  ClickText("Change");
  Frame();
  ClickText("Change");
  Frame();
  Frame();
  EXPECT_FALSE(Wizard::ChannelPickerOpen(W())) << "Change closes it again";
  // Index 5 lies outside the list of two, so the row has to fall back to "In Store" instead of
  // reading past the end.
  Wizard::SelectedChannel(W()) = 5;
  Frame();
  EXPECT_TRUE(Shows("Fulfillment: In Store"));
  Leave();

  server_->Script("GET", kChannelsPath, {Json(200, "[]")});
  // Without this the two channels fetched before could be served again, and the empty reply would
  // not be asked for.
  module_->Fulfillment()->ClearCache();
  Wizard::SelectedChannel(W()) = 0;
  EnterAnonymous();
  EXPECT_TRUE(Shows("Fulfillment: In Store"));
  EXPECT_FALSE(Shows("Change")) << "one channel";
}

// Leaves out Settle() after opening, so the step is entered while the lists are still on their
// way. It must draw without them and already show the full 100 as remaining.
TEST_F(PaymentStepTest, BeforeTheListsLandThereIsNoChannelRowAndNoMethod) {
  Press(toolkit::Key::kF2);
  ClickText("Anonymous Checkout");
  Frame();
  ASSERT_EQ(Wizard::Step(W()), kPaymentStep);
  EXPECT_EQ(ShownStartingWith("Fulfillment: "), "");
  EXPECT_TRUE(Shows("No payment methods available"));
  EXPECT_FALSE(Shows("Use remaining"));
  ExpectRemaining("₦100.00", false);
}

// Back changes just the step shown, so the split of 20 is still there on the customer step.
// Choosing how to check out starts a new tender: amounts, splits and the credit toggle are all
// reset, and 100 is owed again.
TEST_F(PaymentStepTest, BackKeepsTheTenderUntilTheStepIsEnteredAgain) {
  EnterAsAda(R"("30")");
  ClickRightOf("Apply store credit (₦30.00)");
  Frame();
  TypeAmount(0, "20");
  ClickText("Back");
  Frame();
  EXPECT_EQ(Wizard::Step(W()), kCustomerStep);
  EXPECT_EQ(Splits(), (std::vector<std::string>{"Cash/1/cash=20"}));
  ClickText("Anonymous Checkout");
  Frame();
  EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
  EXPECT_TRUE(Splits().empty());
  EXPECT_TRUE(Wizard::AmountField(W(), 0).Text().empty());
  EXPECT_FALSE(Wizard::StoreCreditOn(W()));
  ExpectRemaining("₦100.00", false);
}

}  // namespace
}  // namespace qb::payment_panel
