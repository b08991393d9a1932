/*
 * Drives the payment wizard frame by frame against a scripted backend and checks what the customer
 * QR's state machine shows, stores and sends. Background work waits in held_ until a test runs it,
 * so a test can look at the moment when a mint or a cancel is still in flight. Live brings up a
 * session, Flow runs the held work until the wizard settles, and GoOffline and GoOnline decide
 * whether a cancel goes out or stays pending in the stored record. The checks read the drawn
 * texts, the record, the log and the recorded requests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "internal/ui/panels/payment/customer_qr_texts.h"
#include "internal/ui/panels/payment/testing/qr_reading.h"
#include "internal/ui/panels/payment/testing/scan_checkout_fixture.h"

namespace qb::payment_panel {
namespace {

using Wizard = PaymentWizardProbe;
using ScanProbe = AppPaymentProbe;
using fakes::PosPayState;

const std::string kCancelPath =
    std::string("/v1/api/pos-pay/store/42/sessions/") + testing::kScanSessionID + "/cancel/";

// The balance is in minor units: 2500 is drawn as ₦25.00.
PosPayState CheckedIn() { return {.status = "attached", .customerName = "Bola", .rewardsBalanceMinor = 2500}; }
// Revision 2 follows the session's first state; scripts that go on to a fresh code give that one
// revision 3.
PosPayState Voided() { return {.status = "voided", .revision = 2}; }

class CustomerQRTest : public testing::ScanCheckoutTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so the flag already holds while the fixture is being built.
    followReachability_ = true;
    ScanCheckoutTest::SetUp();
    // Tall enough for the payment step's foot under the QR card.
    driver_->SetSize({1280, 1600});
  }
  // Runs the held work, a frame after each round, until two frames in a row
  // start nothing.
  void Flow() {
    // One idle frame is not enough to stop, because a frame may only take in an answer and the
    // next one act on it. The limit of 20 rounds turns work that keeps starting more work into a
    // failure instead of an endless loop.
    for (int round = 0; round < 20; ++round) {
      Frame();
      std::vector<clock::Task> work = held_.Take();
      if (work.empty()) {
        Frame();
        work = held_.Take();
        if (work.empty()) return;
      }
      // The batch was taken out of held_ first, so work queued by these tasks waits for the next
      // round, after a frame has seen their results.
      for (clock::Task& task : work) task();
    }
    // FAIL leaves only Flow, not the test that called it, so the lines after the call still run.
    FAIL() << "the wizard never settled";
  }
  // The wizard open on the customer step with a live check-in QR.
  void Live() {
    // A known answer for store 42 is cached before Start, so whether a session may begin does not
    // hang on the prefetch.
    Wizard::Capability(W()).set("42", true);
    W().Start();
    Flow();
    ASSERT_NE(Scan(), nullptr);
  }
  // The payment step of a sale of 100 tendered in cash, as typed.
  void OnPaymentStep() {
    // The amount equals the price of the one item that Reboot rings up, so the sale is fully
    // tendered.
    Wizard::StagePayment(W(), {.methods = {{.ID = 1, .Name = "Cash", .IsActive = true, .Type = {.ID = 1, .Code = "cash"}}},
                               .amounts = {"100"}});
    Frame();
  }
  // Needs a live scan: Scan() is null once the session is dropped, and a reference kept from here
  // dangles after that.
  AppPayment& S() { return *Scan(); }
  // Compares whole text items of the last recorded frame, so part of a sentence does not match,
  // and a state changed since that frame is not seen until another is drawn.
  bool Shows(std::string_view text) const {
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) return true;
    }
    return false;
  }
  // Clicks the text last drawn, then draws the wizard's frame, or `draw`.
  void ClickText(std::string_view text, const std::function<void()>& draw = {}) {
    // Clicks the middle of the first match: a text drawn from x 100 to 300 is hit at 200. The
    // click takes effect in the frame drawn right after it, so that frame must be the one that
    // lays out the button.
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != text) continue;
      driver_->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
      draw ? draw() : Frame();
      return;
    }
    ADD_FAILURE() << "not drawn: " << text;
  }
  // The backend out of reach, as the prefetch's own requests find it too.
  // A restart on the same database, the sale rung up again.
  void Reboot() {
    Restart();
    // The restart keeps the stored checkout record but the basket is filled again, as a QR belongs
    // to a sale.
    module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
  }
  void GoOffline() {
    // The store lists drop their connections too, so the requests agree with the offline state set
    // at the end.
    for (const char* path : {testing::kScanMethodsPath, testing::kScanChannelsPath, testing::kScanVoidsPath}) {
      server_->Script("GET", path, {fakes::Reply{.drop = true}});
    }
    SettleVoidRequests();
    connect_->Reachability()->Observe(false);
  }
  void GoOnline() {
    // The lists answer again before the till counts as online, so work set off by that change
    // finds them served.
    ServeStoreLists();
    connect_->Reachability()->Observe(true);
  }
  // One entry for each cancel sent for this session, so the size also counts the cancels. A body
  // without a reason gives an empty string, not a missing entry.
  std::vector<std::string> CancelReasons() const {
    std::vector<std::string> reasons;
    for (const fakes::RecordedRequest& r : RequestsTo(kCancelPath)) {
      reasons.push_back(nlohmann::json::parse(r.body).value("reason", ""));
    }
    return reasons;
  }
  std::size_t Suppressed() const { return log_.WithMessage("scan optional UI suppressed").size(); }
};

// Stages one state by hand for each case and then takes a single tick without a frame, so the
// results show that one decision and not what later ticks would add.
TEST_F(CustomerQRTest, EachStateOfTheSessionLeadsToItsOwnAction) {
  struct Case {
    const char* name;
    std::function<void(AppPayment&)> stage;
    bool online;
    // Whether an action of the cashier is waiting in onCancelled_ when the tick runs.
    bool continuation;
    // What the frame step did:
    int ran;          // the continuation ran so often
    bool deferred;    // the stored record has its cancel pending
    bool cancelSent;  // the flow-change cancel runs
    bool gone;        // the session went, its record cleared
    PaymentFlowStep step;
  };
  // The status is captured by value because the returned function runs long after this call has
  // ended.
  const auto status = [](std::string s) {
    return [s](AppPayment& a) { ScanProbe::Session(a)->Status = s; };
  };
  const Case cases[] = {
      {"a mint in flight", [](AppPayment& a) {
         // No session ID yet, so the scan counts as untouched: the action runs at once and the
         // cancel is deferred. Nothing can be sent while the mint is busy.
         ScanProbe::Record(a)->SessionID.clear();
         ScanProbe::Session(a).reset();
         ScanProbe::Busy(a) = true;
       }, true, true, 1, true, false, false, kCustomerStep},
      {"untouched, online", status("open"), true, true, 1, true, true, false, kCustomerStep},
      {"untouched, offline", status("open"), false, true, 1, true, false, false, kCustomerStep},
      {"invited to pay", [](AppPayment& a) { ScanProbe::Session(a)->InvitationStatus = "sent"; },
       true, true, 0, false, true, false, kCustomerStep},
      {"checked in, its cancel failed", [](AppPayment& a) {
         *ScanProbe::Session(a) = {.ID = testing::kScanSessionID, .Status = "attached", .CustomerName = "Bola"};
         // A checked-in session is not untouched, so with an error standing the tick neither runs
         // the action nor sends another cancel; that waits for a retry.
         a.err = "Could not confirm checkout. Reconnect and retry the same request.";
       }, true, true, 0, false, false, false, kCustomerStep},
      {"never reached the backend", [](AppPayment& a) {
         // With no session ID and nothing in flight there is nothing to cancel: the record is
         // cleared and the action runs in the same tick.
         ScanProbe::Record(a)->SessionID.clear();
         ScanProbe::Session(a).reset();
       }, true, true, 1, false, false, true, kCustomerStep},
      {"voided", status("voided"), true, true, 1, false, false, true, kCustomerStep},
      {"reversing", status("reversing"), true, true, 0, false, false, false, kScanStep},
      {"flow-change cancel running", [](AppPayment& a) {
         // The name makes the session engaged, and a cancel already running must neither be sent
         // twice nor let the action through early.
         ScanProbe::Session(a)->CustomerName = "Bola";
         ScanProbe::Busy(a) = true;
         ScanProbe::Cancelling(a) = true;
       }, true, true, 0, false, false, false, kCustomerStep},
      {"deferred, online", [](AppPayment& a) { ScanProbe::Record(a)->CancelPending = true; },
       true, false, 0, true, true, false, kCustomerStep},
      {"deferred, offline", [](AppPayment& a) { ScanProbe::Record(a)->CancelPending = true; },
       false, false, 0, true, false, false, kCustomerStep},
      {"authorized", status("authorized"), true, false, 0, false, false, false, kScanStep},
      {"open", status("open"), true, false, 0, false, false, false, kCustomerStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left its record behind, and a leftover would be resumed instead
    // of a new session being minted.
    ASSERT_TRUE(module_->ClearPosPay(ctx_, "42", "7"));
    Reboot();
    GoOnline();
    Live();
    AppPayment& scan = S();
    c.stage(scan);
    // The staging changed only the record in memory; saving it makes the stored copy start from
    // the same state, so the check on CancelPending shows what the tick did.
    ASSERT_TRUE(module_->SavePosPay(ctx_, *ScanProbe::Record(scan)));
    if (!c.online) GoOffline();
    int ran = 0;
    if (c.continuation) ScanProbe::OnCancelled(scan) = [&ran] { ++ran; };
    Wizard::TickCustomerQR(W());

    EXPECT_EQ(ran, c.ran);
    const std::optional<checkout::PosPayRecovery> stored = Stored();
    EXPECT_EQ(Scan() == nullptr, c.gone);
    EXPECT_EQ(!stored, c.gone);
    EXPECT_EQ(stored && stored->CancelPending, c.deferred);
    // Live left no work held, so one held task here is the cancel itself.
    EXPECT_EQ(held_.Held(), c.cancelSent ? 1u : 0u);
    // scan may be used here only because no case both sends a cancel and loses its session; when
    // the session is gone the reference dangles.
    if (c.cancelSent) {
      EXPECT_TRUE(ScanProbe::Cancelling(scan));
    }
    EXPECT_EQ(Wizard::Step(W()), c.step);
  }
}

// The scripted states are answered in turn: the mint gets the open session, the cancel the voided
// one.
TEST_F(CustomerQRTest, ACouponOverAnUnscannedCodeAppliesAtOnceAndTheCancelIsDeferredThenSent) {
  pay_->Script({{}, Voided()});
  Live();
  OnPaymentStep();
  Wizard::CouponField(W()).Editor.SetText("SAVE10");
  Wizard::CouponField(W()).OnSubmit();
  EXPECT_TRUE(Wizard::CouponBusy(W())) << "the coupon check started at once";
  ASSERT_TRUE(Stored());
  EXPECT_TRUE(Stored()->CancelPending);
  EXPECT_TRUE(S().hidden);

  Flow();
  EXPECT_EQ(CancelReasons(), (std::vector<std::string>{"cashier_changed_flow"}));
  EXPECT_EQ(Scan(), nullptr);
  EXPECT_FALSE(Stored());
  // releaseCustomerQR sets skipCustomerQR_ and finishing the old session leaves it set, since
  // nobody asked for a new code through qrWanted_.
  EXPECT_EQ(pay_->Mints().size(), 1u) << "no fresh code while the sale is being changed";
}

TEST_F(CustomerQRTest, AChannelChangeAfterACheckInHidesTheCustomerAndCancelsInTheBackground) {
  pay_->Script({CheckedIn(), Voided()});
  Live();
  EXPECT_TRUE(Shows("Customer checked in"));
  EXPECT_TRUE(Shows("Bola"));
  EXPECT_TRUE(Shows("Rewards available: ₦25.00"));

  bool chosen = false;
  // withoutCustomerQR starts the cancel with an empty continuation and then calls the action
  // itself, so the change does not wait for the backend.
  Wizard::WithoutCustomerQR(W(), [&] {
    Wizard::ChooseChannel(W(), 0);
    chosen = true;
  });
  EXPECT_TRUE(chosen);
  EXPECT_FALSE(Stored()->CancelPending) << "engaged: cancelled, not deferred";
  Frame();
  EXPECT_FALSE(Shows("Customer checked in"));

  Flow();
  EXPECT_EQ(CancelReasons(), (std::vector<std::string>{"cashier_changed_flow"}));
  EXPECT_EQ(Scan(), nullptr);
  EXPECT_FALSE(Stored());
}

// The wish for a new code is kept in qrWanted_ while the old session is being cancelled.
// finishCustomerQR then lifts the skip and clears the wish, and a later tick mints the second
// session.
TEST_F(CustomerQRTest, ChangeCustomerBringsAFreshCodeOnceTheOldSessionIsResolved) {
  pay_->Script({CheckedIn(), Voided(), {.revision = 3}});
  Live();
  ClickText("Change customer");
  EXPECT_FALSE(Shows("Customer checked in"));
  Flow();
  EXPECT_EQ(CancelReasons().size(), 1u);
  EXPECT_EQ(pay_->Mints().size(), 2u);
  ASSERT_NE(Scan(), nullptr);
  EXPECT_EQ(ScanProbe::Session(S())->Status, "open");
  EXPECT_TRUE(Shows("Scan with your phone to get started."));
  EXPECT_TRUE(Shows("Code K7Q2"));
  EXPECT_FALSE(Wizard::QRWanted(W()));
}

TEST_F(CustomerQRTest, PlaceOrderWaitsForAnEngagedSessionToBeResolved) {
  pay_->Script({{.invitationStatus = "sent"}, Voided()});
  Live();
  OnPaymentStep();
  ClickText("Place Order");
  EXPECT_FALSE(Wizard::Placing(W())) << "nothing placed before the session is resolved";
  // The invitation was sent, so the session is engaged and the order stays in onCancelled_ until
  // the cancel is answered.
  EXPECT_TRUE(ScanProbe::Cancelling(S()));
  Frame();
  EXPECT_TRUE(Shows("Closing the previous checkout code…"));
  EXPECT_TRUE(Shows("Save and leave"));

  ASSERT_EQ(held_.Held(), 1u);
  held_.RunAll();
  // The answer is taken in by this frame's tick, which sees "voided", clears the record, drops the
  // scan and runs the waiting order.
  Frame();
  EXPECT_EQ(Scan(), nullptr);
  EXPECT_TRUE(Wizard::Placing(W())) << "the order goes once the session is cancelled";
}

TEST_F(CustomerQRTest, PlaceOrderOverAMintInFlightPlacesAtOnceAndCancelsOnceTheMintAnswers) {
  pay_->Script({{}, Voided()});
  Wizard::Capability(W()).set("42", true);
  W().Start();
  held_.RunAll();  // the prefetch
  // The prefetch's tasks have already run, so the mint this frame starts stays held and is still
  // in flight when the order is placed.
  Frame();
  OnPaymentStep();
  ASSERT_NE(Scan(), nullptr);
  ASSERT_TRUE(ScanProbe::Busy(S())) << "the mint is held";
  ClickText("Place Order");
  EXPECT_TRUE(Wizard::Placing(W()));
  EXPECT_TRUE(Stored()->CancelPending);
  EXPECT_EQ(pay_->Count("cancel"), 0);

  // Once the mint answers, the session is known and the pending cancel in its record can be sent.
  Flow();
  EXPECT_EQ(pay_->Count("mint"), 1);
  EXPECT_EQ(CancelReasons(), (std::vector<std::string>{"cashier_changed_flow"}));
  EXPECT_FALSE(Stored());
}

TEST_F(CustomerQRTest, AnEngagedSessionThatCannotBeCancelledStopsTheOrderWithTheLineToReconnect) {
  pay_->Script({{.invitationStatus = "sent"}});
  Live();
  OnPaymentStep();
  pay_->FailNext("cancel", {.status = 503});
  ClickText("Place Order");
  Flow();
  // The line appears only for an ordinary submit over a session that is not untouched; an
  // untouched one would have let the order through.
  EXPECT_EQ(Wizard::PayErrors(W()), (std::vector<std::string>{qr_texts::kNotVerified}));
  EXPECT_FALSE(Wizard::Placing(W()));
  EXPECT_TRUE(S().hidden);
  EXPECT_TRUE(Stored()) << "the session is still to be resolved";

  // Pressed again, the cancel is tried once more.
  ClickText("Place Order");
  // resolveCustomerQR clears the error before ticking. If it stayed, the tick would stop before
  // sending the second cancel.
  held_.RunAll();
  EXPECT_EQ(pay_->Count("cancel"), 2);
}

TEST_F(CustomerQRTest, OfflineTheBrandsDiscoveryCodeShowsAndASessionStartsOnceOnline) {
  GoOffline();
  W().Start();
  Frame();
  EXPECT_EQ(Scan(), nullptr);
  EXPECT_TRUE(Shows("Preparing QR…")) << "the card waits for the prefetch";

  Flow();
  EXPECT_EQ(Scan(), nullptr);
  AppPayment* discovery = Wizard::DiscoveryQR(W());
  ASSERT_NE(discovery, nullptr);
  EXPECT_EQ(testing::ReadQRCode(textures_.images.at(ScanProbe::QR(*discovery).id)),
            std::string("https://") + testing::kScanHost + "/H");
  EXPECT_TRUE(Shows("Explore Quarn"));
  const std::size_t encoded = textures_.images.size();
  Frame();
  // The link is compared with the one last encoded, so an unchanged domain makes no new texture on
  // later frames.
  EXPECT_EQ(textures_.images.size(), encoded) << "encoded once for the brand's domain";
  EXPECT_TRUE(pay_->Mints().empty());

  GoOnline();
  // The test caches no capability: an unknown answer does not stop a session from starting, only a
  // known refusal does.
  Frame();
  EXPECT_NE(Scan(), nullptr);
}

TEST_F(CustomerQRTest, ADeferredCancelOutlivesARestartAndIsSentOnceOnline) {
  Live();
  GoOffline();
  // Offline, the release saves the pending cancel in the record and the tick ends there, with
  // nothing sent.
  Wizard::WithoutCustomerQR(W(), [] {});
  EXPECT_EQ(pay_->Count("cancel"), 0);
  ASSERT_TRUE(Stored()->CancelPending);

  Reboot();
  Wizard::Capability(W()).set("42", true);
  W().Start();
  Flow();
  EXPECT_EQ(pay_->Count("cancel"), 0) << "still offline";
  ASSERT_TRUE(Stored());
  EXPECT_TRUE(Stored()->CancelPending);

  GoOnline();
  // In turn these answer the resumed session's state, its cancel and the fresh mint.
  pay_->Script({{}, Voided(), {.revision = 3}});
  W().Start();
  Flow();
  EXPECT_EQ(CancelReasons().size(), 1u);
  EXPECT_EQ(pay_->Mints().size(), 2u) << "a fresh code after the old one was cancelled";
  ASSERT_TRUE(Stored());
  EXPECT_FALSE(Stored()->CancelPending);
}

TEST_F(CustomerQRTest, TheStoresCapabilityDecidesWhetherASessionStarts) {
  struct Case {
    const char* name;
    bool cached;  // cached as disabled; else nothing cached and the answer says disabled
  };
  for (const Case& c : {Case{"cached as disabled", true}, Case{"answered disabled", false}}) {
    SCOPED_TRACE(c.name);
    Reboot();
    // The backend's counter runs on across the cases, so each case compares with its own starting
    // value.
    const int asked = pay_->Count("capability");
    pay_->SetCapability(false);
    if (c.cached) Wizard::Capability(W()).set("42", false);
    W().Start();
    Flow();
    // A second run, to show that the refused session is not tried again on later frames.
    Flow();
    EXPECT_EQ(Scan(), nullptr);
    EXPECT_FALSE(Stored());
    EXPECT_TRUE(pay_->Mints().empty());
    EXPECT_EQ(Suppressed(), 0u) << "dropped quietly";
    EXPECT_EQ(pay_->Count("capability") - asked, c.cached ? 0 : 2) << "the prefetch's and the session's own";
  }
}

// Only the untouched session uses up its script after the restart: it is cancelled and replaced,
// which makes two mints with the one before. A checked-in or paying customer keeps the first
// session, so there is one mint and no cancel.
TEST_F(CustomerQRTest, ASavedSessionResumesAccordingToItsState) {
  struct Case {
    const char* name;
    PosPayState state;
    int cancels;
    std::size_t mints;
    bool recognised;
    PaymentFlowStep step;
  };
  const Case cases[] = {
      {"untouched", {}, 1, 2, false, kCustomerStep},
      {"checked in", CheckedIn(), 0, 1, true, kCustomerStep},
      {"cash handed over", {.status = "cash_handoff"}, 0, 1, false, kScanStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mintsBefore = pay_->Mints().size();
    const int cancelsBefore = pay_->Count("cancel");
    pay_->Script({c.state});
    Wizard::Capability(W()).set("42", true);
    Wizard::StartAppPayment(W());
    Settle();
    Reboot();
    pay_->Script({c.state, Voided(), {.revision = 3}});
    Wizard::Capability(W()).set("42", true);
    W().Start();
    Flow();
    EXPECT_EQ(pay_->Count("cancel") - cancelsBefore, c.cancels);
    EXPECT_EQ(pay_->Mints().size() - mintsBefore, c.mints);
    ASSERT_NE(Scan(), nullptr);
    EXPECT_EQ(S().customerRecognised(), c.recognised);
    EXPECT_EQ(Shows("Customer checked in"), c.recognised);
    EXPECT_EQ(Wizard::Step(W()), c.step);
    ASSERT_TRUE(module_->ClearPosPay(ctx_, "42", "7"));
    Reboot();
  }
}

TEST_F(CustomerQRTest, StartDropsASessionOfAnotherCashierAndKeepsItsRecordForThem) {
  Live();
  // The store stays 42 and only the cashier changes from 7 to 8, which is enough for the scan to
  // count as foreign.
  staff_->SetSession("session-2", auth::UserInfo{.ID = "8"}, auth::StoreInfo{.ID = "42", .Currency = "NGN"});
  W().Start();
  EXPECT_EQ(Scan(), nullptr);
  EXPECT_TRUE(log_.Has("scan scope changed"));
  SelectStore();
  ASSERT_TRUE(Stored());
  EXPECT_EQ(Stored()->SessionID, testing::kScanSessionID);
}

TEST_F(CustomerQRTest, AFailedOptionalSessionHidesTheCodeAndSaysSoOnce) {
  pay_->FailNext("mint", {.status = 503});
  Live();
  EXPECT_TRUE(S().hidden);
  EXPECT_FALSE(Shows("Scan with your phone to get started."));
  Frame();
  Frame();
  // The line is logged only when the scan was not hidden yet, so further frames with the same
  // error add nothing.
  EXPECT_EQ(Suppressed(), 1u);
}

TEST_F(CustomerQRTest, APollThatFailsSaysSoWithARetryThenTheCodeGoesQuietly) {
  Live();
  ASSERT_TRUE(Shows("Code K7Q2"));
  BreakActiveCartWrites();
  // Far enough for the next refresh to be due, so the frame below polls.
  driver_->Steady().Advance(std::chrono::seconds(61));
  Frame();
  EXPECT_EQ(S().err, "Could not save checkout recovery. No payment request was sent.");
  EXPECT_TRUE(Shows(qr_texts::kUnavailable));
  EXPECT_TRUE(Shows("Retry customer QR"));
  EXPECT_TRUE(Shows("Save and leave"));
  // The failed poll happened while the last frame was being laid out, after its tick. This frame's
  // tick is the first to see the error, and it hides the card.
  Frame();
  EXPECT_TRUE(S().hidden);
  EXPECT_FALSE(Shows(qr_texts::kUnavailable));
  EXPECT_FALSE(Shows("Scan with your phone to get started."));
  EXPECT_EQ(Suppressed(), 1u);
  MendActiveCartWrites();
}

TEST_F(CustomerQRTest, PaymentActivityOnTheCustomerOrPaymentStepOpensTheScanScreen) {
  for (const PaymentFlowStep step : {kCustomerStep, kPaymentStep}) {
    SCOPED_TRACE(step);
    pay_->Script({{}, {.status = "authorized", .revision = 2}});
    Live();
    Wizard::SetStep(W(), step);
    // Hidden on purpose: money moving must bring the scan back into view by itself.
    S().hidden = true;
    S().refresh();
    Flow();
    EXPECT_EQ(Wizard::Step(W()), kScanStep);
    EXPECT_FALSE(S().hidden);
    ASSERT_TRUE(module_->ClearPosPay(ctx_, "42", "7"));
    Reboot();
  }
}

TEST_F(CustomerQRTest, ContinueToPaymentTakesARecognisedCustomerToTheScanScreen) {
  pay_->Script({CheckedIn()});
  Live();
  ClickText("Continue to payment");
  EXPECT_EQ(Wizard::Step(W()), kScanStep);
}

TEST_F(CustomerQRTest, SaveAndLeaveKeepsTheCheckoutAndResumeReopensItWhereItWas) {
  pay_->Script({{.invitationStatus = "sent"}});
  Live();
  OnPaymentStep();
  ClickText("Place Order");
  Frame();
  ClickText("Save and leave");
  EXPECT_FALSE(W().IsActive());
  ASSERT_TRUE(W().appPay());
  EXPECT_FALSE(W().appPay()->hidden) << "the register shows the saved checkout";

  auto card = [&] {
    ASSERT_TRUE(driver_->Frame([&](toolkit::Context& ctx) { W().layoutPendingCheckout(ctx, driver_->theme()); }));
  };
  card();
  EXPECT_TRUE(Shows("Checkout saved"));
  EXPECT_TRUE(Shows(qr_texts::kSavedBody));
  const std::size_t held = held_.Held();
  // The click is drawn with the card rather than the wizard's frame, because the button belongs to
  // the register.
  ClickText("Resume checkout", card);
  EXPECT_TRUE(W().IsActive());
  EXPECT_EQ(Wizard::Step(W()), kPaymentStep);
  EXPECT_EQ(held_.Held(), held) << "no Start: nothing fetched again";
  EXPECT_TRUE(Shows("Closing the previous checkout code…"));
}

}  // namespace
}  // namespace qb::payment_panel
