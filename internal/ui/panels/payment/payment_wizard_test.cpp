/*
 * Drives the payment wizard through the whole register, by key presses and clicks on drawn text,
 * against scripted backend replies. Background work started by a press stays in held_ until a test
 * runs it, and its results reach the wizard in a later frame. A test therefore acts, runs the held
 * work, draws a frame and then checks, and a missed step leaves it looking at the old state. Tests
 * that run held work out of order or late check that stale answers are dropped. The probe reads
 * and sets wizard state that the screen does not show.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::payment_panel {
namespace {

using Wizard = PaymentWizardProbe;
using connect::testing::Json;

constexpr const char* kCreatePath = "/v1/api/stores/42/customers/";
// Both names begin with "Ada", so "Ada" fits both rows, "Adam" the second alone and "Ada O" the
// first alone. The search tests tell one answer from another by this, so a renamed row can empty
// their checks of meaning. One credit is above zero and one is zero, for the credit label.
constexpr const char* kCustomers =
    R"([{"id": "c1", "display_name": "Ada Obi", "pretty_number": "+234 801", "store_credit": "12.5"},
        {"id": "c2", "display_name": "Adamu Bello", "pretty_number": "", "store_credit": "0.00"}])";

// The real register with its real wizard, over the fake backend: F2 opens the
// wizard on a rung-up sale, and the wizard's tasks wait for the test.
class PaymentWizardTest : public register_panel::testing::RegisterTest {
 protected:
  // The scripted capability reply says enabled, but the cache entry set after Open says false for
  // store 42, and that keeps the check-in QR and its tasks out of the counts of held work below.
  // It has to be in place before the first Pay().
  void SetUp() override {
    RegisterTest::SetUp();
    server_->Script("GET", kMethodsPath, {Json(200, kCashCreditCard)});
    server_->Script("GET", kChannelsPath, {Json(200, R"([{"id": "5", "name": "Pickup", "code": "pickup", "is_active": true}])")});
    server_->Script("GET", kCheckoutCustomersPath, {Json(200, kCustomers)});
    server_->Script("GET", "/v1/api/pos-pay/store/42/capability/", {Json(200, R"({"enabled": true})")});
    Open({.idle = true});
    // The wizard here goes without a check-in QR, which has tests of its own.
    Wizard::Capability(W()).set("42", false);
    // A single item at 1500, so the payment step starts with 1500 remaining.
    module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "1500", .Currency = "NGN"});
    Frame();
  }
  PaymentWizard& W() { return Wizard::Of(*panel_); }
  void Pay() { Press(toolkit::Key::kF2); }
  // The click puts the focus in the search field and the frame lets it take hold before the text
  // arrives. Focus stays there, so a later Type() appends: "Ada" followed by "m" leaves "Adam".
  void TypeSearch(const std::string& text) {
    ClickArea(&Wizard::SearchField(W()).Editor);
    Frame();
    Type(text);
  }
  // Aims at the middle of the text's rectangle: x0 = 10 and x1 = 30 give 20. The ASSERT returns
  // from this helper alone, so after a miss the test is marked failed but runs on. Callers draw a
  // frame before they check what the click did.
  void ClickText(std::string_view text) {
    const toolkit::DrawnItem* item = DrawnText(text);
    ASSERT_NE(item, nullptr) << "not drawn: " << text;
    driver_->Click({(item->rect.x0 + item->rect.x1) / 2, (item->rect.y0 + item->rect.y1) / 2});
  }
  // The debounce's pause: what it starts is held, not run.
  void PauseOnly() {
    // 300 ms is enough to end the pause, while the 200 ms used in the typing test below is not.
    driver_->Steady().Advance(std::chrono::milliseconds(300));
    Frame();
  }
};

// The customer comes from the cart, which gives no store credit. No credit label is drawn,
// although the backend's row for c1 has 12.5.
TEST_F(PaymentWizardTest, PayWithACustomerOnTheCartOpensWithThatCustomerChosenWithoutCredit) {
  module_->Cart()->SetCustomer(checkout::Customer{.ID = "c1", .Name = "Ada Obi", .Phone = "+234 801"});
  Pay();
  ASSERT_TRUE(W().active());
  EXPECT_EQ(Wizard::Selected(W()), (checkout::CustomerResult{.ID = "c1", .Name = "Ada Obi", .Phone = "+234 801"}));
  EXPECT_TRUE(Shows("Ada Obi"));
  EXPECT_TRUE(Shows("Change Customer"));
  EXPECT_TRUE(Shows("Anonymous Checkout"));
  EXPECT_FALSE(Shows("Credit: ₦12.5"));
}

TEST_F(PaymentWizardTest, ThePrefetchLandsAtTheNextFrameAndEntersPaymentWithVisibleMethodsOnly) {
  Pay();
  EXPECT_TRUE(Wizard::MethodNames(W()).empty()) << "nothing fetched on the frame thread";
  Settle();
  EXPECT_EQ(Wizard::MethodNames(W()), (std::vector<std::string>{"Cash", "Credit", "Card"}));
  EXPECT_EQ(Wizard::ChannelIDs(W()), (std::vector<std::string>{"5"}));
  EXPECT_EQ(Wizard::ChannelButtons(W()), 1u);
  ClickText("Anonymous Checkout");
  Frame();
  EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
  EXPECT_EQ(Wizard::AmountFields(W()), 2u) << "store credit has no amount field";
  ASSERT_TRUE(Wizard::Payment(W()));
  // No split exists on entering the step, so the remaining amount is the whole total.
  EXPECT_TRUE(Wizard::Payment(W())->Splits.empty());
  EXPECT_EQ(Wizard::Payment(W())->Remaining().String(), "1500");
  EXPECT_FALSE(module_->Cart()->Customer());
}

TEST_F(PaymentWizardTest, AReopenDuringThePrefetchKeepsTheListsOfTheLastOneToFinish) {
  Pay();
  Press(toolkit::Key::kEscape);
  Pay();
  // Escape does not withdraw the first opening's fetch: it stays held at index 0, with the second
  // opening's at index 1.
  ASSERT_EQ(held_.Held(), 2u);
  held_.RunAt(1);  // the second opening's
  Frame();
  EXPECT_EQ(Wizard::ChannelIDs(W()), (std::vector<std::string>{"5"}));
  // The store's channels change before the first opening's fetch runs.
  server_->Script("GET", kChannelsPath, {Json(200, R"([{"id": "6", "name": "Delivery", "is_active": true}])")});
  // Without this the late fetch could be answered from the cache with channel 5, and the test
  // could not tell which fetch landed last.
  module_->Fulfillment()->ClearCache();
  held_.RunAt(0);
  Frame();
  EXPECT_EQ(Wizard::ChannelIDs(W()), (std::vector<std::string>{"6"}));
}

// The selection is an index kept across openings and is not cut down to the new list: it stays 3
// with one channel loaded. Code that uses it on the channel list has to check the range first.
TEST_F(PaymentWizardTest, TheChosenChannelSurvivesAReopenEvenPastAShorterList) {
  Pay();
  Settle();
  Wizard::SelectedChannel(W()) = 3;
  Press(toolkit::Key::kEscape);
  Pay();
  Settle();
  EXPECT_EQ(Wizard::SelectedChannel(W()), 3);
  EXPECT_EQ(Wizard::ChannelIDs(W()).size(), 1u);
}

TEST_F(PaymentWizardTest, ListsFetchedForAnotherStoreAreNeverOffered) {
  Pay();
  Settle();
  ASSERT_FALSE(Wizard::MethodNames(W()).empty());
  Press(toolkit::Key::kEscape);
  // Another store, whose fetch then fails: it keeps no list of store 42's.
  staff_->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                     auth::StoreInfo{.ID = "43", .Name = "Annex", .Currency = "NGN"});
  Pay();
  // Checked before any held work runs, so the opening itself must drop the lists that belong to
  // store 42.
  EXPECT_TRUE(Wizard::MethodNames(W()).empty());
  // A prefetch started for 42 that lands after the switch is dropped too.
  Press(toolkit::Key::kEscape);
  SelectStore();
  Pay();
  // The store changes while the prefetch is still held, so its result carries store 42 when the
  // selected store is already 43.
  staff_->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                     auth::StoreInfo{.ID = "43", .Name = "Annex", .Currency = "NGN"});
  Settle();
  EXPECT_TRUE(Wizard::MethodNames(W()).empty());
}

TEST_F(PaymentWizardTest, CancelClosesAndEmptiesTheStationLine) {
  Pay();
  Wizard::SetStationLine(W(), "Kitchen: printed", "batch-1");
  Press(toolkit::Key::kEscape);
  EXPECT_FALSE(W().active());
  EXPECT_TRUE(Wizard::StationLineEmpty(W()));
  EXPECT_TRUE(Shows("Choose payment (F2)"));
}

TEST_F(PaymentWizardTest, ASavedScanCheckoutHoldsTheRegisterUntilItIsResumedWhereItWas) {
  Pay();
  Settle();
  ClickText("Anonymous Checkout");
  Frame();
  ASSERT_EQ(Wizard::Step(W()), kPaymentStep);
  // "Save and leave" with the checkout stored: the wizard closes, the session stays.
  Wizard::StageAppPay(W(), checkout::PosPayRecovery{.ActorID = "7", .StoreID = "42", .MintKey = "mint-1",
                                                    .SessionID = "s-1"});
  // Closing by the flag, not by Escape, keeps the staged session and the step, which is what the
  // resume needs.
  Wizard::SetActive(W(), false);
  Frame();
  EXPECT_TRUE(Shows("Checkout saved"));
  EXPECT_FALSE(Shows("Choose payment (F2)")) << "in the cart's place";
  Press(toolkit::Key::kF2);
  EXPECT_FALSE(W().active()) << "the register takes none of its own input";

  // Taken just before the resume, so an equal count afterwards shows that no new prefetch was
  // started.
  const std::size_t held = held_.Held();
  ClickText("Resume checkout");
  Frame();
  EXPECT_TRUE(W().active());
  EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
  EXPECT_EQ(held_.Held(), held) << "not started again: nothing fetched";
  EXPECT_FALSE(Shows("Checkout saved"));
}

// Channel replies and what the payment step offers for each.
struct ChannelCase {
  // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  fakes::Reply reply;
  // The expected channel IDs in order; the step must also have one button for each.
  std::vector<std::string> ids;
};

class PaymentWizardChannelTest : public PaymentWizardTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(PaymentWizardChannelTest, TheStoreChannelsOrInStoreAlone) {
  // Takes the place of SetUp's channel reply, and must come before Pay() and Settle(), which fetch
  // it.
  server_->Script("GET", kChannelsPath, {GetParam().reply});
  Pay();
  Settle();
  EXPECT_EQ(Wizard::ChannelIDs(W()), GetParam().ids);
  EXPECT_EQ(Wizard::ChannelButtons(W()), GetParam().ids.size());
}

// In "plain" the row with ID 8 has no is_active and is left out, so a missing flag counts as
// inactive. "results" shows that a list wrapped in an object is read too. An empty list and a
// failed request both end in the single channel 1, so the step still has a channel to offer.
INSTANTIATE_TEST_SUITE_P(
    Replies, PaymentWizardChannelTest,
    ::testing::Values(ChannelCase{"plain", Json(200, R"([{"id": "5", "is_active": true}, {"id": "6", "is_active": true}, {"id": "8"}])"), {"5", "6"}},
                      ChannelCase{"results", Json(200, R"({"results": [{"id": "7", "is_active": true}]})"), {"7"}},
                      ChannelCase{"empty", Json(200, "[]"), {"1"}},
                      ChannelCase{"error", Json(500, R"({"detail": "down"})"), {"1"}}),
    [](const ::testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

// The second typing restarts the pause: "Ada", 200 ms, " O", then 300 ms gives one held search,
// for "Ada O". Settle() has already run the prefetch, so the count of 1 is the search alone.
TEST_F(PaymentWizardTest, TypingWithinThePauseSearchesOnceForTheLastText) {
  Pay();
  Settle();
  TypeSearch("Ada");
  driver_->Steady().Advance(std::chrono::milliseconds(200));
  Type(" O");
  PauseOnly();
  EXPECT_EQ(held_.Held(), 1u);
  Settle();
  EXPECT_TRUE(Shows("Ada Obi"));
  EXPECT_FALSE(Shows("Adamu Bello"));
  EXPECT_TRUE(Shows("Credit: ₦12.5"));
}

TEST_F(PaymentWizardTest, AnOlderAnswerFinishingLastIsDropped) {
  Pay();
  Settle();
  TypeSearch("Ada");
  PauseOnly();
  Type("m");
  PauseOnly();
  ASSERT_EQ(held_.Held(), 2u);
  held_.RunAt(1);  // "Adam"
  // The newer search already ran, so the one left is at index 0. Its answer holds both rows and
  // would bring "Ada Obi" back if it were taken up.
  held_.RunAt(0);  // "Ada", late
  Frame();
  EXPECT_TRUE(Shows("Adamu Bello"));
  EXPECT_FALSE(Shows("Ada Obi"));
  EXPECT_FALSE(Shows("Credit: ₦0.00")) << "zero credit shows no label";
}

TEST_F(PaymentWizardTest, SpacesSearchNothingAndANoMatchOffersToCreate) {
  Pay();
  Settle();
  TypeSearch("   ");
  PauseOnly();
  EXPECT_EQ(held_.Held(), 0u);
  EXPECT_FALSE(Shows("Searching..."));
  EXPECT_FALSE(Shows("No customers found"));
  // Typed after the three spaces, so the field now holds text that is not blank and a search
  // starts.
  Type("zz");
  PauseOnly();
  held_.RunAll();
  Frame();
  EXPECT_TRUE(Shows("No customers found"));
  EXPECT_TRUE(Shows("Create New Customer"));
}

// A failed search looks the same to the cashier as one without a match, so a customer can still be
// created; the log alone tells the two apart.
TEST_F(PaymentWizardTest, AFailedSearchShowsTheNoResultState) {
  server_->Script("GET", kCheckoutCustomersPath, {Json(500, R"({"detail": "down"})")});
  Pay();
  Settle();
  TypeSearch("Ada");
  Pause();
  EXPECT_TRUE(Shows("No customers found"));
  EXPECT_TRUE(Shows("Create New Customer"));
  EXPECT_TRUE(log_.Has("customer search failed"));
}

TEST_F(PaymentWizardTest, ACaretMoveAloneClearsTheChosenCustomerAndSearches) {
  module_->Cart()->SetCustomer(checkout::Customer{.ID = "c1", .Name = "Ada Obi"});
  Pay();
  Settle();
  // Sets the text without typing, so the key press that follows changes no text and only moves the
  // caret.
  Wizard::SearchField(W()).Editor.SetText("Adam");
  ClickArea(&Wizard::SearchField(W()).Editor);
  Frame();
  Press(toolkit::Key::kHome);
  EXPECT_FALSE(Wizard::Selected(W()));
  EXPECT_TRUE(module_->Cart()->Customer()) << "the cart keeps its customer until a choice";
  Pause();
  EXPECT_TRUE(Shows("Adamu Bello"));
}

TEST_F(PaymentWizardTest, AnAnswerAfterAChoiceOrAfterCancelChangesNothing) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "anonymous");
    Pay();
    Settle();
    TypeSearch("Ada");
    PauseOnly();
    ASSERT_EQ(held_.Held(), 1u);
    if (cancel) {
      Press(toolkit::Key::kEscape);
    } else {
      ClickText("Anonymous Checkout");
      Frame();
    }
    // The search finishes after the wizard has moved on, and its rows must bring back neither the
    // customer step nor a selection.
    held_.RunAll();
    Frame();
    EXPECT_EQ(Wizard::Step(W()), cancel ? kCustomerStep : kPaymentStep);
    EXPECT_FALSE(Wizard::Selected(W()));
    // Closes the wizard so that the second pass opens it afresh; the cancel pass has closed it
    // already.
    if (!cancel) Press(toolkit::Key::kEscape);
  }
}

TEST_F(PaymentWizardTest, ChoosingARowAttachesACopyAndEntersPayment) {
  Pay();
  Settle();
  TypeSearch("Ada O");
  Pause();
  ClickText("Ada Obi");
  Frame();
  EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
  EXPECT_EQ(module_->Cart()->Customer(), (checkout::Customer{.ID = "c1", .Name = "Ada Obi", .Phone = "+234 801"}));
  ASSERT_TRUE(Wizard::Selected(W()));
  // The credit is checked on the wizard's own selection, since the cart's customer above is
  // compared by ID, name and phone.
  EXPECT_EQ(Wizard::Selected(W())->StoreCredit.String(), "12.5");
}

class PaymentWizardCreateTest : public PaymentWizardTest {
 protected:
  // The search text must match no customer, since the create button is looked for in the no-match
  // state. That text then fills the phone field.
  void OpenForm(const std::string& search) {
    Pay();
    Settle();
    TypeSearch(search);
    Pause();
    ClickText("Create New Customer");
    Frame();
  }
  std::size_t Creates() const { return RequestsTo(kCreatePath).size(); }
};

TEST_F(PaymentWizardCreateTest, ABlankPhoneSendsNothing) {
  OpenForm("zz");
  EXPECT_EQ(Wizard::PhoneField(W()).Text(), "zz") << "the trimmed search text";
  Wizard::PhoneField(W()).Editor.SetText("  ");
  ClickText("Create & Continue");
  Frame();
  // Runs whatever the press may have started, so a count of zero means that no request was made,
  // not that one is still waiting.
  Settle();
  EXPECT_EQ(Creates(), 0u);
  EXPECT_TRUE(Shows("Phone number is required"));
}

TEST_F(PaymentWizardCreateTest, TwoPressesMakeOneRequestAndSuccessEntersPayment) {
  server_->Script("POST", kCreatePath,
                  {Json(201, R"({"id": 77, "display_name": "Bola Ade", "pretty_number": "+234 802"})")});
  OpenForm(" +234802 ");
  ClickText("Create & Continue");
  Frame();
  EXPECT_TRUE(Shows("Creating..."));
  // The first press has changed the label, so the second one goes to the same button under its new
  // text while the request is still held.
  ClickText("Creating...");
  Frame();
  held_.RunAll();
  EXPECT_EQ(Creates(), 1u);
  EXPECT_EQ(Wizard::Step(W()), kCustomerStep) << "the task leaves the step change to the frame";
  Frame();
  EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
  // The backend sends the ID as the number 77, and the cart holds it as the text "77".
  EXPECT_EQ(module_->Cart()->Customer(), (checkout::Customer{.ID = "77", .Name = "Bola Ade", .Phone = "+234 802"}));
  EXPECT_EQ(Wizard::Selected(W())->ID, "77");
}

// After a refusal the form stays open with what was typed, and the button is back to its first
// label, so the cashier can correct the phone and press again.
TEST_F(PaymentWizardCreateTest, ARefusalKeepsTheFormAndItsTexts) {
  server_->Script("POST", kCreatePath, {Json(400, R"({"detail": "phone taken"})")});
  OpenForm("0802");
  Wizard::FirstNameField(W()).Editor.SetText("Bola");
  ClickText("Create & Continue");
  Frame();
  Settle();
  EXPECT_TRUE(Shows("Create Customer"));
  EXPECT_EQ(Wizard::PhoneField(W()).Text(), "0802");
  EXPECT_EQ(Wizard::FirstNameField(W()).Text(), "Bola");
  EXPECT_FALSE(Wizard::CreateError(W()).empty());
  EXPECT_TRUE(Shows("Create & Continue")) << "pressable again";
  EXPECT_TRUE(log_.Has("create customer failed"));
}

// A crash action runs with the shared lock already held, so it may write the shared fields
// directly but must not lock again: the mutex is not recursive and the thread would block on
// itself.
TEST_F(PaymentWizardTest, AThrowingTaskIsLoggedOnceAndItsCrashActionRunsUnderTheLock) {
  Pay();
  Settle();
  bool lockHeld = false;
  std::string text;
  Wizard::Spawn(
      W(), [] { throw std::runtime_error("boom"); },
      [&](const std::string& failure) {
        lockHeld = !Wizard::LockFree(W());
        text = failure;
      });
  held_.RunAll();
  EXPECT_TRUE(lockHeld);
  EXPECT_EQ(text, "boom");
  const std::vector<std::string> logged = log_.WithMessage("payment wizard background task failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find(R"("where":"probeTask")"), std::string::npos);
  EXPECT_NE(logged[0].find(R"("stack")"), std::string::npos);
  // The wizard's guard catches the exception first, so the general handler for background tasks
  // does not log it a second time.
  EXPECT_FALSE(log_.Has("panic recovered in background task"));
  Frame();
  EXPECT_TRUE(W().active());
}

}  // namespace
}  // namespace qb::payment_panel
