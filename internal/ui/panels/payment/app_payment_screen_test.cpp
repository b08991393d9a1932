/*
 * Drives the scan checkout screen as a cashier would: a fake backend answers with a chosen session
 * state, and clicks and typing go to the places where the last recorded frame shows a text or a
 * field. Show opens a checkout in such a state, after which the tests look at the drawn texts, the
 * jobs held and the requests received. Jobs do not run by themselves: a click leaves one held, and
 * Settle runs it and lets its result be taken up. As texts are found in the last frame, a change
 * has to be followed by a frame before the next look.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/panels/payment/app_payment_screen.h"
#include "internal/ui/panels/payment/app_payment_texts.h"
#include "internal/ui/panels/payment/testing/scan_checkout_fixture.h"

namespace qb::payment_panel {
namespace {

using Wizard = PaymentWizardProbe;
using ScanProbe = AppPaymentProbe;
using fakes::PosPayState;
using testing::kScanSessionID;
namespace texts = scan_texts;

// Ends in the order id that the paid state below carries, since the screen asks for the order its
// session names.
constexpr const char* kScanScreenOrderPath = "/v1/api/orders/42/order/ord-9/";
constexpr const char* kScanScreenProbePath = "/v1/api/probe/";
// The session id written out here has to be the one the fixture's backend hands out, or no request
// is found under this path.
constexpr std::string_view kScanScreenRefundPath =
    "/v1/api/pos-pay/store/42/sessions/3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5f/confirm-till-refund/";

checkout::PaymentMethod ScanScreenMethod(std::int64_t id, std::string name, std::string code, bool active,
                                         bool instant) {
  // The type is active whatever `active` says, so that only the method's own flags are tried.
  return {.IsInstantConfirmation = instant, .ID = id, .Name = std::move(name), .IsActive = active,
          .Type = {.ID = id, .Code = std::move(code), .IsActive = true}};
}

// The store's methods as the backend lists them: of these only the card and
// the transfer may record money taken at the till.
std::vector<checkout::PaymentMethod> ScanScreenMethods() {
  // Ids and list positions differ on purpose: Bank Transfer has id 4 at index 3, so sending the
  // one for the other would show in the request.
  return {ScanScreenMethod(1, "Cash", "cash", false, true), ScanScreenMethod(2, "Cash drawer", "cash", true, false),
          ScanScreenMethod(3, "Card", "card", true, true),
          ScanScreenMethod(4, "Bank Transfer", "bank_transfer", true, true),
          ScanScreenMethod(5, "App credit", "app_credit", true, true)};
}

// Cash is tried with each flag off in turn, and the last three cases have both flags on and only
// the code wrong. Dropping either flag or the code from the filter would therefore fail a case.
TEST(ScanScreenMethodFilterTest, OnlyActiveInstantCashCardOrTransferRecordsMoneyTaken) {
  struct Case {
    checkout::PaymentMethod method;
    bool collectable;
  };
  const Case cases[] = {
      {ScanScreenMethod(1, "Cash", "cash", true, true), true},
      {ScanScreenMethod(1, "Cash", "cash", false, true), false},
      {ScanScreenMethod(1, "Cash", "cash", true, false), false},
      {ScanScreenMethod(3, "Card", "card", true, true), true},
      {ScanScreenMethod(4, "Transfer", "bank_transfer", true, true), true},
      {ScanScreenMethod(5, "App credit", "app_credit", true, true), false},
      {ScanScreenMethod(6, "Store credit", "store_credit", true, true), false},
      {ScanScreenMethod(7, "Cheque", "", true, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.Name + "/" + c.method.Code() + (c.method.IsActive ? " active" : "") +
                 (c.method.IsInstantConfirmation ? " instant" : ""));
    EXPECT_EQ(TillCollectable(c.method), c.collectable);
  }
}

// Click draws a frame after the press and Tap does not, so several Taps in a row reach the screen
// within one frame. That is how the tests make a double tap.
class ScanScreenTest : public testing::ScanCheckoutTest {
 protected:
  void SetUp() override {
    // The base comes first, because the driver is used right after it.
    ScanCheckoutTest::SetUp();
    // Tall enough for every row of the column at once.
    driver_->SetSize({1280, 2400});
  }

  // The wizard on the scan screen of a session the backend answered with
  // `state`, the store's methods those above.
  void Show(PosPayState state) {
    // With the capability known, the checkout goes straight to the mint and does not ask for it
    // first.
    Wizard::Capability(W()).set("42", true);
    W().Start();
    held_.RunAll();  // the opening prefetch
    Wizard::StartAppPayment(W());
    ASSERT_NE(Scan(), nullptr);
    // Scripted while the mint job is still held, so that `state` becomes the mint's answer when
    // Settle runs it.
    pay_->Script({std::move(state)});
    Settle();
    ShowScreen();
  }
  // The scan screen, with the methods above, drawn once.
  void ShowScreen() {
    Wizard::ShowScanStep(W());
    Frame();  // takes up the prefetch's lists
    // Set only after the frame that takes up the prefetched lists, which would otherwise replace
    // these. The next frame makes the buttons for them.
    Wizard::Methods(W()) = ScanScreenMethods();
    Frame();
  }
  AppPayment& S() { return *Scan(); }

  // The frame's texts in drawing order, one space between them, so that a
  // wrapped line reads as written.
  std::string Texts() const {
    std::string all;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText) continue;
      if (!all.empty()) all += ' ';
      all += item.text;
    }
    return all;
  }
  // Finds part of the joined texts, so a word inside a longer row counts as shown, and a text may
  // run across two neighbouring items.
  bool Shows(std::string_view text) const { return Texts().find(text) != std::string::npos; }
  // Clicks the text, without a frame.
  void Tap(std::string_view text) {
    const toolkit::DrawnItem* found = nullptr;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      // The whole text of an item must match, unlike in Shows. The loop does not stop at the first
      // match, so of several equal texts the one drawn last is clicked.
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) found = &item;
    }
    ASSERT_NE(found, nullptr) << "no text " << text;
    driver_->Click({(found->rect.x0 + found->rect.x1) / 2, (found->rect.y0 + found->rect.y1) / 2});
  }
  void Click(std::string_view text) {
    Tap(text);
    Frame();
  }
  // Types into the field under the caption `label`, replacing its text.
  void TypeInto(std::string_view label, const std::string& text) {
    const toolkit::DrawnItem* caption = nullptr;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == label) caption = &item;
    }
    ASSERT_NE(caption, nullptr) << "no field " << label;
    const toolkit::RecordedArea* box = nullptr;
    for (const toolkit::RecordedArea& area : driver_->Record().areas) {
      // Of the fields that start level with the caption or below it, the topmost is taken as the
      // caption's own.
      if (area.role == toolkit::Role::kTextField && area.rect.y0 >= caption->rect.y0 &&
          (box == nullptr || area.rect.y0 < box->rect.y0)) {
        box = &area;
      }
    }
    ASSERT_NE(box, nullptr) << "no editor under " << label;
    // The click gives the field the focus, Ctrl+A selects what is in it, and the typed text
    // replaces that. Each step gets its own frame to be handled. A field that is off keeps its
    // text, which the tests of locked fields rely on.
    driver_->Click({(box->rect.x0 + box->rect.x1) / 2, (box->rect.y0 + box->rect.y1) / 2});
    Frame();
    driver_->Key(toolkit::Key::kCharacter, toolkit::kCtrl, U'a');
    Frame();
    driver_->Text(text);
    Frame();
  }
  std::vector<nlohmann::json> Sent(const std::string& action) const {
    std::vector<nlohmann::json> bodies;
    for (const std::string& body : pay_->Bodies(action)) bodies.push_back(nlohmann::json::parse(body));
    return bodies;
  }
};

// Each case lists what must be drawn and what must not, so a stray row fails as surely as a
// missing one. Amounts come from minor units: 500 shows as ₦5.00 and 4000 as ₦40.00. The refund of
// 300 is already returned, so ₦3.00 must be absent.
TEST_F(ScanScreenTest, TheRowsFollowTheSessionsStatus) {
  using Refund = fakes::PosPayTillRefundState;
  struct Case {
    const char* name;
    PosPayState state;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const std::vector<std::string> collection = {
      "Rewards applied ₦5.00", "App credit applied ₦10.00", "Collect payment at the till", texts::kCollectHint,
      "Card", "Bank Transfer", "Amount actually received", "Confirm payment received"};
  const std::vector<std::string> noCollection = {"Collect payment at the till", "Still to pay",
                                                 "Confirm payment received"};
  // Texts joins neighbours with a space, so the second entry would be found only if the collection
  // heading came straight after the app credit figure. The method "App credit" cannot be looked
  // for by its name alone, since the figure's own text contains it.
  const std::vector<std::string> notOffered = {"Cash drawer", "App credit applied ₦10.00 Collect", "Return to checkout",
                                               "Continue with till payment"};
  auto both = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"open with a customer",
       {.status = "open", .customerName = "Bola"},
       {"Customer payment", "Customer: Bola", "Basket total ₦100.00", "Customer phone", "Check merchant Rewards",
        "Cancel and return credit", "Save and leave", "Refresh status"},
       both(noCollection, {texts::kWaitingReview, "Checkout code", "Return to checkout"})},
      {"open without one",
       {.status = "open"},
       {texts::kWaitingReview, "Customer phone", "Check merchant Rewards"},
       both(noCollection, {"Customer:"})},
      {"attached without a customer",
       {.status = "attached", .rewardsMinor = 500, .appCreditMinor = 1000},
       both(collection, {texts::kWaitingReview, texts::kCheckedIn, "Still to pay ₦100.00", "Cancel and return credit"}),
       both(notOffered, {"Customer phone", "Check merchant Rewards"})},
      {"cash handoff with a customer",
       {.status = "cash_handoff", .remainderMinor = 4000, .customerName = "Bola", .rewardsMinor = 500,
        .appCreditMinor = 1000},
       both(collection, {"Customer: Bola", "Still to pay ₦40.00"}),
       both(notOffered, {texts::kWaitingReview, texts::kCheckedIn, "Customer phone"})},
      {"authorizing",
       {.status = "authorizing"},
       {texts::kConfirming, "Cancel and return credit"},
       both(noCollection, {"Customer phone", texts::kWaitingReview})},
      {"reversing with a till refund",
       {.status = "reversing",
        .tillRefunds = {{.paymentID = "9", .amountMinor = 1200}, {.paymentID = "8", .amountMinor = 300, .status = "refunded"}}},
       {texts::kReversing, "Return ₦12.00 using the original till payment method.", "Confirm ₦12.00 has been returned",
        "Cancel and return credit"},
       both(noCollection, {"₦3.00"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.state);
    const std::string drawn = Texts();
    for (const std::string& text : c.shown) EXPECT_TRUE(Shows(text)) << text << " in: " << drawn;
    for (const std::string& text : c.hidden) EXPECT_FALSE(Shows(text)) << text << " in: " << drawn;
    // The stored record goes, so that the next case's Start finds nothing to resume and Show mints
    // a session with its own state.
    ASSERT_TRUE(module_->ClearPosPay(ctx_, "42", "7"));
  }
}

TEST_F(ScanScreenTest, AnEndedSessionShowsOnlyItsEndAndNeverRefreshesByItself) {
  Show({.status = "voided"});
  // Compares the whole frame, so that any further row, such as the phone field or the cancel
  // button, would fail.
  EXPECT_EQ(Texts(), std::string("Customer payment Basket total ₦100.00 ") + texts::kEnded +
                         " Continue with till payment Save and leave Refresh status");
  // Either request reads the session, the first refresh with its code on screen going out as
  // "shown", so the two are counted together.
  const int reads = pay_->Count("status") + pay_->Count("shown");
  for (int minute = 0; minute < 3; ++minute) {
    // Each step passes the minute after which a session still under way would be refreshed.
    driver_->Steady().Advance(std::chrono::seconds(61));
    Frame();
  }
  EXPECT_EQ(held_.Held(), 0u) << "no automatic refresh";
  Click("Refresh status");
  Settle();
  EXPECT_EQ(pay_->Count("status") + pay_->Count("shown"), reads + 1) << "by hand it reads";
}

TEST_F(ScanScreenTest, BeforeTheMintAnswersOnlyLeavingIsOffered) {
  Wizard::Capability(W()).set("42", true);
  W().Start();
  // Runs the prefetch only. The mint is asked for after it and stays held, so the screen is drawn
  // with a record but no session.
  held_.RunAll();
  Wizard::StartAppPayment(W());
  ShowScreen();
  EXPECT_EQ(Texts(), "Customer payment Save and leave Refresh status Return to checkout");
  // The mint runs: "Return to checkout" is off until it has answered.
  Click("Return to checkout");
  EXPECT_TRUE(Stored());
  EXPECT_EQ(Wizard::Step(W()), kScanStep);
}

TEST_F(ScanScreenTest, APaidSessionOffersNoCancelAndRefreshStatusFetchesItsOrder) {
  // With the order out of reach the checkout cannot finish, which keeps a paid session on the
  // screen to look at.
  server_->Script("GET", kScanScreenOrderPath, {fakes::Reply{.status = 503}});
  Show({.status = "completed", .revision = 3, .remainderMinor = 0, .orderID = "ord-9", .orderPaid = true});
  EXPECT_EQ(S().err, texts::kNotConfirmed) << "the order could not be read";
  EXPECT_TRUE(Shows(texts::kNotConfirmed));
  EXPECT_FALSE(Shows("Cancel and return credit"));
  const std::size_t fetched = RequestsTo(kScanScreenOrderPath).size();
  const int reads = pay_->Count("status") + pay_->Count("shown");
  Click("Refresh status");
  Settle();
  EXPECT_EQ(RequestsTo(kScanScreenOrderPath).size(), fetched + 1);
  EXPECT_EQ(pay_->Count("status") + pay_->Count("shown"), reads) << "the order, not the session";
}

TEST_F(ScanScreenTest, WithNoMethodToRecordMoneyUnderNothingCanBeCollected) {
  Show({.status = "cash_handoff", .remainderMinor = 4000});
  // Five methods become two, so the buttons are remade on the next frame. One entry is not active
  // and the other is not confirmed at once, so neither passes the filter.
  Wizard::Methods(W()) = {ScanScreenMethod(1, "Cash", "cash", false, true),
                          ScanScreenMethod(2, "Cash drawer", "cash", true, false)};
  Frame();
  EXPECT_TRUE(Shows(texts::kNoMethods));
  EXPECT_FALSE(Shows("Confirm payment received"));
  EXPECT_FALSE(Shows("Cash"));
  TypeInto("Amount actually received", "40");
  EXPECT_TRUE(ScanProbe::Amount(S()).Text().empty()) << "the amount field is off";
}

TEST_F(ScanScreenTest, TwoTapsOnConfirmSendOneCollectionUnderTheChosenMethod) {
  Show({.status = "cash_handoff", .remainderMinor = 4000});
  Click("Bank Transfer");
  EXPECT_TRUE(Shows("Bank Transfer (selected)"));
  // 40 is 4000 minor units, the whole remainder, which is the most that may be collected.
  TypeInto("Amount actually received", "40");
  pay_->Script({{.status = "cash_handoff", .revision = 2, .remainderMinor = 0}});
  Click("Confirm payment received");
  ASSERT_EQ(held_.Held(), 1u) << "the collection runs";
  // The second tap finds the same button, now the recorded collection's.
  Click("Retry the same collection");
  // Three buttons pressed within one frame while the job is held: the retry, the refresh and the
  // cancel must all do nothing.
  Tap("Retry the same collection");
  Tap("Refresh status");
  Tap("Cancel and return credit");
  Frame();
  EXPECT_EQ(held_.Held(), 1u) << "every button is off while it runs";
  Settle();
  const std::vector<nlohmann::json> sent = Sent("collect");
  ASSERT_EQ(sent.size(), 1u);
  // The id of Bank Transfer, not its index 3 in the wizard's list.
  EXPECT_EQ(sent[0]["payment_method_id"], 4);
  EXPECT_EQ(sent[0]["amount_minor"], 4000);
  EXPECT_EQ(pay_->Count("cancel"), 0);
}

TEST_F(ScanScreenTest, AFailedCollectionIsRetriedAsItWasWhateverIsTypedSince) {
  Show({.status = "cash_handoff", .remainderMinor = 4000});
  Click("Card");
  TypeInto("Amount actually received", "25.50");
  // A 503 leaves open whether the money was recorded. The collection therefore stays on record,
  // and the button turns into its retry.
  pay_->FailNext("collect", {.status = 503});
  Click("Confirm payment received");
  Settle();
  Frame();
  EXPECT_TRUE(Shows(texts::kNotConfirmed));
  EXPECT_TRUE(Shows("Retry the same collection"));
  EXPECT_FALSE(Shows("Confirm payment received"));
  TypeInto("Amount actually received", "1");
  EXPECT_EQ(ScanProbe::Amount(S()).Text(), "25.50") << "the recorded amount stands";
  Click("Retry the same collection");
  Settle();
  const std::vector<std::string> bodies = pay_->Bodies("collect");
  ASSERT_EQ(bodies.size(), 2u);
  // The bodies are equal to the last character, request key included, so the backend counts one
  // collection for the two requests.
  EXPECT_EQ(bodies[1], bodies[0]);
  EXPECT_EQ(pay_->Collections().size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(bodies[1])["amount_minor"], 2550);
}

TEST_F(ScanScreenTest, TheRewardsRowAndApprovalAreForTheNumberLastLookedUp) {
  Show({.status = "open"});
  TypeInto("Customer phone", "+2348031234567");
  Click("Check merchant Rewards");
  Settle();
  Frame();
  EXPECT_TRUE(Shows("Rewards: ₦25.00 · usable: ₦1.00"));
  EXPECT_TRUE(Shows("Send approval request"));
  EXPECT_EQ(Sent("lookup-phone").back()["phone"], "+2348031234567");

  // The field now differs from the number looked up, so the rewards row and the approval button go
  // until the new number has been looked up too.
  TypeInto("Customer phone", "+2348030000000");
  Frame();  // the rows of the number now in the field
  EXPECT_FALSE(Shows("Rewards:"));
  EXPECT_FALSE(Shows("Send approval request"));
  Click("Check merchant Rewards");
  Settle();
  Frame();
  EXPECT_TRUE(Shows("Send approval request"));

  // Once the session carries an invitation status, the note that a request was sent takes the
  // button's place and the phone is locked.
  pay_->Script({{.status = "open", .revision = 2, .invitationStatus = "sent"}});
  Click("Send approval request");
  Settle();
  Frame();
  EXPECT_TRUE(Shows(texts::kInviteSent));
  EXPECT_FALSE(Shows("Send approval request"));
  // The key is made from the session id and not from the phone number, and it was used once.
  EXPECT_EQ(pay_->Invitations(), (std::map<std::string, int>{{std::string("invite:") + kScanSessionID, 1}}));
  EXPECT_EQ(Sent("invite").back()["phone"], "+2348030000000");
  TypeInto("Customer phone", "+2340000000000");
  EXPECT_EQ(ScanProbe::Phone(S()).Text(), "+2348030000000") << "the phone field is off once a request was sent";
}

TEST_F(ScanScreenTest, TillRefundsAreConfirmedOnceEachByTheirPaymentNumber) {
  Show({.status = "reversing",
        .tillRefunds = {{.paymentID = "7", .amountMinor = 500, .status = "refunded"},
                        {.paymentID = "pay-x", .amountMinor = 300},
                        {.paymentID = "12", .amountMinor = 700}}});
  EXPECT_FALSE(Shows("Confirm ₦5.00 has been returned")) << "a refunded one shows nothing";
  // Both taps fall into one frame. "pay-x" is no number, so the first only sets the message; the
  // loop goes on, and the second sends payment 12 as the single job held.
  Tap("Confirm ₦3.00 has been returned");
  Tap("Confirm ₦7.00 has been returned");
  Frame();
  EXPECT_EQ(S().err, texts::kBadRefundReference);
  ASSERT_EQ(held_.Held(), 1u) << "the others are still handled";
  Settle();
  EXPECT_EQ(Sent("confirm-till-refund").back()["payment_id"], 12);

  pay_->Script({{.status = "reversing", .revision = 3, .tillRefunds = {{.paymentID = "12", .amountMinor = 700}}}});
  Frame();
  // Two taps in one frame and a third while the job is held make one request. With the one from
  // the first half, that is two in all.
  Tap("Confirm ₦7.00 has been returned");
  Tap("Confirm ₦7.00 has been returned");
  Frame();
  Tap("Confirm ₦7.00 has been returned");
  Frame();
  Settle();
  EXPECT_EQ(pay_->Count("confirm-till-refund"), 2) << "a double tap sends one confirmation";
  EXPECT_EQ(RequestsTo(std::string(kScanScreenRefundPath)).size(), 2u);
}

TEST_F(ScanScreenTest, ReturnToCheckoutDropsARecordThatNeverLeftAndSaysSoWhenItCannot) {
  // The failing turn goes first and leaves the wizard open, which is why the second turn does not
  // start it again.
  for (const bool clearFails : {true, false}) {
    SCOPED_TRACE(clearFails ? "the clear fails" : "cleared");
    Wizard::Capability(W()).set("42", true);
    if (!Wizard::Active(W())) {
      W().Start();
      held_.RunAll();
    }
    Wizard::StartAppPayment(W());
    // The mint never went out: its job is gone before it ran.
    held_.Take();
    // The job that would have ended the busy state was taken away, so it is ended by hand;
    // otherwise the click would be ignored.
    ScanProbe::Busy(S()) = false;
    ShowScreen();
    ASSERT_TRUE(Shows("Return to checkout"));
    // When the record cannot be removed, the checkout must stay, with its message. The record is
    // then cleared below for the second turn.
    if (clearFails) BreakActiveCartWrites();
    Click("Return to checkout");
    if (clearFails) {
      EXPECT_EQ(S().err, texts::kUnsentKept);
      EXPECT_TRUE(Shows(texts::kUnsentKept));
      EXPECT_TRUE(Stored());
      MendActiveCartWrites();
      ASSERT_TRUE(module_->ClearPosPay(ctx_, "42", "7"));
      continue;
    }
    EXPECT_EQ(Scan(), nullptr);
    EXPECT_FALSE(Stored());
    EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
    EXPECT_TRUE(Wizard::SkipsCustomerQR(W()));
    Frame();
    EXPECT_TRUE(Shows("Place Order")) << "an ordinary payment";
  }
}

TEST_F(ScanScreenTest, AnEndedSessionContinuesAtTheTill) {
  for (const char* status : {"voided", "reversed"}) {
    SCOPED_TRACE(status);
    Show({.status = status});
    // Here the record already names a session, and it is cleared all the same because that session
    // is at its end. Before the mint answers, the other button does this only for a record that
    // never left.
    Click("Continue with till payment");
    EXPECT_EQ(Scan(), nullptr);
    EXPECT_FALSE(Stored());
    EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
    EXPECT_TRUE(Wizard::SkipsCustomerQR(W()));
  }
}

TEST_F(ScanScreenTest, SaveAndLeaveWhileAJobRunsLeavesItsResultForTheNextOpening) {
  Show({.status = "attached"});
  pay_->Script({{.status = "cash_handoff", .revision = 4, .remainderMinor = 2500}});
  Click("Refresh status");
  ASSERT_EQ(held_.Held(), 1u);
  Click("Save and leave");
  EXPECT_FALSE(Wizard::Active(W()));
  ASSERT_NE(Scan(), nullptr);
  // The job is taken out and run by hand, so that its result lies waiting while the wizard is
  // closed and no frame of the screen takes it up.
  std::vector<clock::Task> work = held_.Take();
  ASSERT_EQ(work.size(), 1u);
  work[0]();
  EXPECT_EQ(ScanProbe::Session(S())->Status, "attached") << "not taken up while the wizard is closed";
  W().Start();
  held_.RunAll();
  Wizard::ShowScanStep(W());
  Frame();
  // The waiting result has now been taken up: its remainder of 2500 is the ₦25.00 drawn below.
  EXPECT_EQ(ScanProbe::Session(S())->Status, "cash_handoff");
  EXPECT_TRUE(Shows("Still to pay ₦25.00"));
}

TEST_F(ScanScreenTest, RefreshStatusWithAContinuationPendingRetriesTheResolutionNotTheRead) {
  Show({.status = "cash_handoff", .remainderMinor = 4000});
  // The sale changed course and the cancel that was to settle the session failed.
  bool continued = false;
  ScanProbe::Continuation(S()) = [&] { continued = true; };
  S().err = texts::kNotConfirmed;
  // A frame by itself must not repeat the cancel while the error shows. The click clears the error
  // first, and only then is the cancel sent.
  Frame();
  EXPECT_EQ(pay_->Count("cancel"), 0) << "waiting for a retry";
  const int reads = pay_->Count("status") + pay_->Count("shown");
  pay_->Script({{.status = "voided", .revision = 2}});
  Click("Refresh status");
  EXPECT_TRUE(S().err.empty());
  Settle();
  EXPECT_EQ(pay_->Count("cancel"), 1);
  EXPECT_EQ(pay_->Count("status") + pay_->Count("shown"), reads) << "no read in its place";
  Frame();  // the voided session is cleared and the continuation runs
  EXPECT_TRUE(continued);
  EXPECT_EQ(Scan(), nullptr);
}

TEST_F(ScanScreenTest, OfflineTheScreenSaysSoAndKeepsTheSession) {
  Show({.status = "cash_handoff", .remainderMinor = 4000});
  // A dropped reply is what turns the module offline, so one request is made just for that.
  server_->Script("GET", kScanScreenProbePath, {fakes::Reply{.drop = true}});
  EXPECT_FALSE(connect_->APIClient()->Get(ctx_, kScanScreenProbePath));
  ASSERT_FALSE(module_->IsOnline());
  Frame();
  EXPECT_TRUE(Shows(texts::kOffline));
  EXPECT_TRUE(Shows("Still to pay ₦40.00"));
}

TEST_F(ScanScreenTest, IdleTheScreenLooksAtThePolicyOnceASecond) {
  Show({.status = "attached"});
  Frame();  // what the opening asked for at once
  const clock::SteadyTime start = driver_->Steady().SteadyNow();
  const int reads = pay_->Count("status") + pay_->Count("shown");
  int frames = 0;
  // Frames as the window draws them: each at the time the last one asked for.
  while (driver_->Steady().SteadyNow() - start < std::chrono::seconds(59)) {
    const std::optional<clock::SteadyTime> next = driver_->NextFrame();
    ASSERT_TRUE(next);
    ASSERT_GT(*next, driver_->Steady().SteadyNow()) << "no frame sooner than asked for";
    driver_->Steady().Advance(*next - driver_->Steady().SteadyNow());
    Frame();
    ++frames;
  }
  // Each frame asks for the next one a second later, so 59 frames lead to the 59th second, one
  // short of the minute's refresh. More frames would mean that the idle screen draws without need,
  // fewer that it looks at the policy too seldom.
  EXPECT_EQ(frames, 59);
  EXPECT_EQ(held_.Held(), 0u) << "nothing due within the minute";
  driver_->Steady().Advance(std::chrono::seconds(1));
  Frame();
  EXPECT_EQ(held_.Held(), 1u) << "the minute's refresh";
  Settle();
  EXPECT_EQ(pay_->Count("status") + pay_->Count("shown"), reads + 1);
}

}  // namespace
}  // namespace qb::payment_panel
