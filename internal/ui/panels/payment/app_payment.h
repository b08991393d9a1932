#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/modules/checkout/pos_pay/pos_pay_records.h"
#include "internal/modules/checkout/pos_pay/pos_pay_recovery.h"
#include "internal/modules/checkout/reference/payment_method.h"
#include "internal/ui/components/motion.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/texture.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::checkout {
class PosPayService;
}

namespace qb::toolkit {
class WindowHost;
}  // namespace qb::toolkit

namespace qb::payment_panel {

class PaymentWizard;
struct AppPaymentProbe;
struct AppPaymentView;

// What one job of a scan checkout produces; every field optional.
struct AppPaymentResult {
  std::optional<std::vector<checkout::PaymentMethod>> methods;
  std::optional<checkout::PosPaySession> session;
  std::optional<checkout::PosPayCapability> capability;
  std::optional<checkout::PosPayLookup> lookup;
  std::optional<checkout::OrderDetail> detail;
  std::optional<Error> err;
  bool collected = false;  // a till collection succeeded
  bool shown = false;      // the job was a poll-shown
};

// A result that carries only `error`.
AppPaymentResult Failed(Error error);

// A request on a session that answers with the session.
using SessionRequest = std::function<Result<checkout::PosPaySession>(
    const checkout::PosPayService& posPay, const std::string& store, const std::string& sessionID)>;

// The queue of one slot between a scan checkout's worker and its frames.
// Shared with the worker, so that a job ending after its session was
// dropped posts to something alive. Safe from any thread.
class AppPaymentResults {
 public:
  // Waits for the slot while it is full.
  void post(AppPaymentResult result);
  // The result waiting, if any; never waits.
  std::optional<AppPaymentResult> take();

 private:
  std::mutex mu_;
  std::condition_variable freed_;
  std::optional<AppPaymentResult> slot_;
};

// What the realtime watch of a session writes from bus threads; nothing
// else of the session is touched there.
struct AppPaymentHints {
  std::atomic<std::int64_t> hintRevision{0};  // highest revision announced
  std::atomic<bool> reconnected{false};       // the realtime channel came back

  // The watch's callback: a revision below 0 is a reconnect; any other
  // raises hintRevision, never lowers it.
  void note(std::int64_t revision);
  // Asks the window for a frame. Once detached nothing is asked: a delivery
  // may still be under way when the watch ends and the window goes.
  void redraw();
  void attach(toolkit::WindowHost& window);
  void detach();

 private:
  std::mutex windowMu_;
  toolkit::WindowHost* window_ = nullptr;  // guarded by windowMu_
};

// One scan checkout of the payment wizard: the customer pays the basket on
// their phone, so money moves outside the till. Its recovery record is
// stored before every request that moves money, so a crash or restart
// neither loses the session nor mints a second one. One job at a time runs
// on a background task over inputs taken when it starts and posts its
// result to `results`; `receive` applies it on a later frame. UI thread
// only, but for the hints.
class AppPayment {
 public:
  // Made by newAppPayment.
  AppPayment(PaymentWizard& flow, std::optional<checkout::PosPayRecovery> record);
  // Stops the watch and lets the QR texture go.
  ~AppPayment();
  AppPayment(const AppPayment&) = delete;
  AppPayment& operator=(const AppPayment&) = delete;

  // The one job that mints and polls: the record saved first, then a
  // poll-shown, a status read, or the capability and the mint.
  void refresh();
  // Applies the waiting result, if any.
  void receive();
  // The finish job, for a paid session.
  void finish();
  // Whether the session is to be read again now (the refresh policy).
  bool refreshDue(clock::SteadyTime now) const;

  // The scan checkout screen, the wizard's step 3: takes the clicks of the
  // frame before, runs the refresh policy and draws the session's rows.
  toolkit::Dimensions layout(toolkit::Context& ctx, const toolkit::Theme& theme);

  // The session's operations from its screen, each one job.
  void lookupRewards();
  void sendInvite();
  // The till collection: a new key for a valid amount, or the one left by an
  // earlier attempt, saved before the request.
  void collect();
  void cancelSession();
  void confirmTillRefund(std::int64_t paymentID);
  // The cancel of a session the cashier left for another way to pay.
  void cancelForFlowChange();

  // Drops a record that never reached the backend; fails for any other.
  [[nodiscard]] Status clearUnexposed();
  // "Save and leave": the wizard closes; a session not stored is dropped.
  void suspend();
  void closeUpdates();
  void watchUpdates();

  // The QR card: the brand's logo, the code as it is made and revealed, and
  // the caption under it. The check-in QR block and the scan screen draw it.
  toolkit::Dimensions layoutQRCode(toolkit::Context& ctx, const toolkit::Theme& theme);
  // The checked-in customer with their rewards and "Continue to payment".
  toolkit::Dimensions layoutRecognisedCustomer(toolkit::Context& ctx, const toolkit::Theme& theme);

  // Nobody has engaged with the session: its cancel may wait.
  bool untouched() const;
  // The customer checked in and is shown, nothing being resolved.
  bool customerRecognised() const;
  // Whether the check-in QR is to read the session again now.
  bool shouldPollCustomerQR(clock::SteadyTime now) const;
  // What the check-in QR says of a failure: closing an earlier code, or the
  // code itself.
  const char* customerQRError() const;

  bool hidden = false;           // kept out of sight; the register reads it
  bool recoverOptional = false;  // resumed, still to be classified
  std::string err;               // the last failure's message; empty: none

 private:
  friend struct AppPaymentProbe;
  friend class PaymentWizard;
  using Job = std::function<AppPaymentResult()>;

  // Starts `job` on a task unless one runs, there is no record, or the
  // cashier or store changed since the record was made.
  void run(std::string name, Job job);
  // Whether the signed-in cashier and the selected store are the record's.
  bool sameScope() const;
  // Saves `copy` and adopts it; false (nothing changed) when the save fails.
  bool adopt(const checkout::PosPayRecovery& copy);
  void applySession(const AppPaymentResult& result);
  void applyOrder(const checkout::OrderDetail& detail);
  // The link as a level-H QR code, uploaded; a failure keeps the old one.
  void encodeQR(const std::string& link);
  void remakeMethodButtons();
  // The pos-pay service's request on the session, as a job.
  void runSessionJob(std::string name, SessionRequest request);
  // The logo of `brand` as brandLogo_, decoded only when the brand changes;
  // a failure leaves the last one and is tried again on the next frame.
  void loadBrandLogo(const std::string& brand);
  toolkit::Dimensions layoutQRSquare(toolkit::Context& ctx, const toolkit::Theme& theme);

  // The screen (app_payment_screen.cpp): which rows and controls the state
  // shows, and the clicks on them. Each handler returns whether the screen
  // is done with for this frame.
  AppPaymentView screenView() const;
  bool heldByWizard() const;
  // The session goes and the wizard takes an ordinary payment.
  void leaveForTillPayment();
  bool returnToCheckout();
  void refreshByHand();
  bool handleSessionControls(const toolkit::Context& ctx, const AppPaymentView& view, bool doneClicked);
  void confirmClickedRefunds(const toolkit::Context& ctx, const AppPaymentView& view);
  bool continueAtTill();
  // Its drawing (app_payment_rows.cpp).
  toolkit::Dimensions layoutRows(toolkit::Context& ctx, const toolkit::Theme& theme, const AppPaymentView& view);

  PaymentWizard& flow_;
  std::optional<checkout::PosPayRecovery> record_;
  std::optional<checkout::PosPaySession> session_;
  const std::shared_ptr<AppPaymentResults> results_ = std::make_shared<AppPaymentResults>();
  bool busy_ = false;
  clock::SteadyTime lastPoll_{};
  std::optional<checkout::PosPayLookup> lookup_;
  components::TextField phone_, amount_;
  std::string phoneValue_;
  std::int64_t method_ = 0;
  std::vector<std::unique_ptr<toolkit::Clickable>> methodButtons_;
  std::map<std::string, toolkit::Clickable> refundButtons_;  // by payment ID, made when first shown
  toolkit::Clickable check_, invite_, collect_, cancel_, done_;
  toolkit::List list_;
  toolkit::Texture qr_;
  bool qrReady_ = false;
  std::string qrEncodedURL_;
  components::Tween qrReveal_;
  bool shown_ = false;
  bool persisted_ = true;
  const std::shared_ptr<AppPaymentHints> hints_ = std::make_shared<AppPaymentHints>();
  std::string watchID_;
  events::UnsubscribeFunc unwatch_;
  toolkit::Clickable back_;             // "Save and leave"
  toolkit::Clickable retry_;            // "Refresh status" / "Retry customer QR"
  toolkit::Clickable continuePayment_;  // "Continue to payment"
  toolkit::Texture brandLogo_;
  std::string brandLogoName_;  // the brand whose logo brandLogo_ holds
  // An ordinary "Place Order" waits for this session to be resolved.
  bool ordinarySubmit_ = false;
  // What runs once the session is resolved; empty: nothing pending.
  std::function<void()> onCancelled_;
  bool cancelling_ = false;  // the running job is the flow-change cancel
};

// A session object for the wizard's cart; `record` is none only while a
// saved record could not be read.
std::unique_ptr<AppPayment> newAppPayment(PaymentWizard& flow, std::optional<checkout::PosPayRecovery> record);

// Money has moved or is moving: an order, or a status of payment.
bool hasPaymentActivity(const checkout::PosPaySession& session);

// Minor units of "NGN" as the screens show them: 123456 is "₦1,234.56".
std::string appPaymentMoney(std::int64_t minor);

}  // namespace qb::payment_panel
