// A scan checkout's state on the UI thread: the record saved before every
// request that moves money, one job at a time, and each result applied in
// a fixed order.
#include "internal/ui/panels/payment/app_payment.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "internal/decimal/decimal.h"
#include "internal/ids/uuid.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"
#include "internal/modules/checkout/pos_pay/pos_pay_validation.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/print/render/barcode.h"
#include "internal/ui/panels/payment/app_payment_jobs.h"
#include "internal/ui/panels/payment/app_payment_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/payment/wizard_parts.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::payment_panel {

using namespace scan_texts;

namespace {

// Least time between two automatic refreshes, which holds even when a hint says that the session
// has moved on.
constexpr clock::Duration kPollFloor = std::chrono::seconds(1);
// The fallback for when no hint arrives: a session this long without a refresh is read again
// anyway.
constexpr clock::Duration kPollEvery = std::chrono::seconds(60);
// Both the width and the height asked of the QR encoder.
constexpr int kQRSide = 320;

// The collection's amount in minor units: a whole number above zero and
// within what is left to pay.
std::optional<std::int64_t> CollectionMinor(const std::string& typed, std::int64_t remainder) {
  Result<decimal::Decimal> amount = checkout::ParseAmount(typed);
  if (!amount) return std::nullopt;
  // Two decimals at most survive the scaling: 12.34 becomes 1234 and passes, 12.345 becomes 1234.5
  // and is refused by the integer test below.
  const decimal::Decimal minor = *amount * decimal::Decimal(100);
  if (!minor.IsInteger() || minor.Sign() <= 0 || minor > decimal::Decimal(remainder)) return std::nullopt;
  // The amount is already known to lie between 1 and `remainder`, itself an int64, so the
  // comparison in decimals has refused a huge amount before this conversion.
  Result<std::int64_t> whole = minor.ToInt64();
  return whole ? std::optional<std::int64_t>(*whole) : std::nullopt;
}

}  // namespace

AppPaymentResult Failed(Error error) {
  AppPaymentResult result;
  result.err = std::move(error);
  return result;
}

void AppPaymentResults::post(AppPaymentResult result) {
  // Blocks the worker, not the UI thread, until `take` has emptied the slot, so an unread result
  // is not overwritten. The predicate also covers spurious wakeups.
  std::unique_lock lock(mu_);
  freed_.wait(lock, [&] { return !slot_; });
  slot_ = std::move(result);
}

std::optional<AppPaymentResult> AppPaymentResults::take() {
  std::optional<AppPaymentResult> taken;
  {
    std::lock_guard lock(mu_);
    // The exchange matters: moving out of an optional leaves it engaged, and a `post` waiting for
    // an empty slot would then go on waiting.
    taken = std::exchange(slot_, std::nullopt);
  }
  // Notified after the lock is released, so the woken `post` does not run straight into a mutex
  // still held here.
  freed_.notify_one();
  return taken;
}

void AppPaymentHints::note(std::int64_t revision) {
  if (revision < 0) {
    reconnected = true;
    return;
  }
  std::int64_t held = hintRevision.load();
  // A failed exchange reloads `held`, so the comparison is made afresh. With 5 held and 7 arriving
  // while another thread stores 9, the exchange fails, `held` becomes 9 and the loop ends with 9
  // kept.
  while (revision > held && !hintRevision.compare_exchange_weak(held, revision)) {
  }
}

void AppPaymentHints::redraw() {
  // Held across the call on the window, so `detach` cannot return while a redraw request is still
  // using the pointer.
  std::lock_guard lock(windowMu_);
  if (window_ != nullptr) window_->RequestRedraw();
}

void AppPaymentHints::attach(toolkit::WindowHost& window) {
  std::lock_guard lock(windowMu_);
  window_ = &window;
}

void AppPaymentHints::detach() {
  std::lock_guard lock(windowMu_);
  window_ = nullptr;
}

AppPayment::AppPayment(PaymentWizard& flow, std::optional<checkout::PosPayRecovery> record)
    : flow_(flow), record_(std::move(record)) {
  SingleLineField(phone_, "Customer phone", "+234…");
  SingleLineField(amount_, "Amount actually received", "0.00");
  remakeMethodButtons();
}

AppPayment::~AppPayment() {
  // Ends the watch first. A callback still under way holds its own reference to the hints and has
  // no pointer to this object.
  closeUpdates();
  if (qr_) flow_.window_.Textures().Release(qr_);
  if (brandLogo_) flow_.window_.Textures().Release(brandLogo_);
}

std::unique_ptr<AppPayment> newAppPayment(PaymentWizard& flow, std::optional<checkout::PosPayRecovery> record) {
  auto made = std::make_unique<AppPayment>(flow, std::move(record));
  // Resumes the watch for a record that already names a session. Without a record or a session ID
  // this does nothing, and `applySession` starts the watch later.
  made->watchUpdates();
  return made;
}

bool hasPaymentActivity(const checkout::PosPaySession& session) {
  static constexpr std::string_view kMoving[] = {"closed", "completed", "reversing", "authorized", "authorizing",
                                                 "cash_handoff"};
  // An order ID is enough whatever the status; a session that is "open" and has no order does not
  // count.
  return session.OrderID || std::find(std::begin(kMoving), std::end(kMoving), session.Status) != std::end(kMoving);
}

std::string appPaymentMoney(std::int64_t minor) {
  // The exponent -2 places the decimal point without floating point: 5 minor units become 0.05.
  return checkout::FormatMoney(decimal::Decimal(minor, -2).StringFixed(2), "NGN");
}

void AppPayment::remakeMethodButtons() {
  methodButtons_.clear();
  for (std::size_t i = 0; i < flow_.methods_.size(); ++i) methodButtons_.push_back(std::make_unique<toolkit::Clickable>());
}

bool AppPayment::sameScope() const {
  // Checked both when a job starts and when its result is applied, since the cashier or the store
  // can change in between. A missing record or service counts as a mismatch.
  const std::shared_ptr<checkout::PosPayService> posPay = flow_.module_->PosPay();
  return record_ && posPay && flow_.module_->PosPayActorID() == record_->ActorID &&
         posPay->StoreID() == record_->StoreID;
}

void AppPayment::run(std::string name, Job job) {
  if (busy_ || !record_) return;
  if (!sameScope()) {
    err = kScopeChanged;
    return;
  }
  // Stays set until `receive` takes the result, so a finished job still blocks the next one until
  // its result has been picked up.
  busy_ = true;
  // Captures the queue by shared pointer and the window by reference, but not `this`: the session
  // may be dropped while the job runs, whereas the window has to outlive it. The redraw brings the
  // frame on which the result can be received.
  auto post = [results = results_, &window = flow_.window_](AppPaymentResult result) {
    results->post(std::move(result));
    window.RequestRedraw();
  };
  // A failure reported by the task is posted as a result too, so `receive` clears `busy_` on that
  // path as well.
  const bool started = flow_.spawn(
      std::move(name), [post, job = std::move(job)] { post(job()); },
      [post](const std::string& failure) { post(Failed(Error(failure))); });
  if (!started) {
    // No result will arrive to clear the flag, so it is undone here; otherwise later jobs would be
    // refused.
    busy_ = false;
    err = kNotConfirmed;
  }
}

void AppPayment::refresh() {
  // A job under way would only have its hints reset.
  if (busy_) return;
  const qb::Context ctx = qb::Context::Background();
  checkout::Module& module = *flow_.module_;
  // With no record yet, the stored one is read first. An unreadable store sets an error and keeps
  // this object; an empty store drops it.
  if (!record_) {
    auto loaded = module.LoadPosPay(ctx);
    if (!loaded) {
      err = kUnreadable;
      return;
    }
    if (!*loaded) {
      closeUpdates();
      flow_.dropAppPay(true);
      return;
    }
    record_ = std::move(**loaded);
    persisted_ = true;
  }
  // A failed save ends here, before the job starts, so no request goes out for a record that is
  // not stored.
  if (!module.SavePosPay(ctx, *record_)) {
    err = kRecoveryNotSaved;
    return;
  }
  persisted_ = true;
  lastPoll_ = flow_.clock_.SteadyNow();
  // Cleared before the job starts, so a reconnect during the request sets it again and leads to
  // another refresh.
  hints_->reconnected = false;
  // Gathered on the UI thread, so the worker reads copies and not this object. A poll-shown is
  // asked for once the QR texture is ready, while the session is open and until a result has
  // confirmed it.
  RefreshInputs inputs{.posPay = module.PosPay(),
                       .payment = module.Payment(),
                       .record = *record_,
                       .pollShown = qrReady_ && !shown_ && session_ && session_->Status == "open",
                       .capabilityKnown = flow_.shared_->capability.lookup(record_->StoreID).known,
                       .fetchMethods = flow_.methods_.empty()};
  run("appPayment.refresh", [inputs = std::move(inputs)] { return refreshJob(inputs); });
}

void AppPayment::finish() {
  // The guard comes before `OrderID` is dereferenced for the job.
  if (!session_ || !session_->Paid()) return;
  run("appPayment.finish",
      [orders = flow_.module_->Orders(), orderID = *session_->OrderID] { return finishJob(orders.get(), orderID); });
}

void AppPayment::runSessionJob(std::string name, SessionRequest request) {
  if (!record_) return;
  run(std::move(name), [posPay = flow_.module_->PosPay(), store = record_->StoreID, sessionID = record_->SessionID,
                        request = std::move(request)] { return sessionJob(posPay.get(), store, sessionID, request); });
}

void AppPayment::lookupRewards() {
  if (!record_) return;
  // Kept apart from the field, which may be edited afterwards; `sendInvite` uses this value.
  phoneValue_ = phone_.Text();
  run("appPayment.lookup", [posPay = flow_.module_->PosPay(), store = record_->StoreID,
                            sessionID = record_->SessionID, phone = phoneValue_] {
    return lookupJob(posPay.get(), store, sessionID, phone);
  });
}

void AppPayment::sendInvite() {
  // The number the rewards were looked up for, which the screen checks is
  // still the one in the field.
  runSessionJob("appPayment.invite", [phone = phoneValue_](const checkout::PosPayService& posPay,
                                                              const std::string& store, const std::string& session) {
    return posPay.Invite(qb::Context::Background(), store, session, phone);
  });
}

void AppPayment::collect() {
  if (!record_) return;
  // A key already present means an earlier attempt has not been confirmed, so its amount and
  // method are sent again and the form is ignored. If 50.00 was saved as 5000 and the request
  // failed, the next press sends 5000 under the same key even if the field now says 60.00.
  // `applySession` clears the key once a collection succeeds.
  if (record_->CollectionKey.empty()) {
    const std::optional<std::int64_t> minor =
        session_ ? CollectionMinor(amount_.Text(), session_->RemainderMinor) : std::nullopt;
    if (!minor || method_ < 1) {
      err = kCollectRefused;
      return;
    }
    record_->CollectionKey = ids::NewUUIDv4();
    record_->CollectionMethod = method_;
    record_->CollectionAmount = *minor;
  }
  if (!flow_.module_->SavePosPay(qb::Context::Background(), *record_)) {
    err = kCollectNotSaved;
    return;
  }
  run("appPayment.collect",
      [posPay = flow_.module_->PosPay(), record = *record_] { return collectJob(posPay.get(), record); });
}

void AppPayment::cancelSession() {
  runSessionJob("appPayment.cancel",
                [](const checkout::PosPayService& posPay, const std::string& store, const std::string& session) {
                  return posPay.Cancel(qb::Context::Background(), store, session, "cashier_cancel");
                });
}

void AppPayment::confirmTillRefund(std::int64_t paymentID) {
  runSessionJob("appPayment.confirmTillRefund",
                [paymentID](const checkout::PosPayService& posPay, const std::string& store, const std::string& session) {
                  return posPay.ConfirmTillRefund(qb::Context::Background(), store, session, paymentID);
                });
}

void AppPayment::cancelForFlowChange() {
  if (busy_) return;
  runSessionJob("appPayment.flowChangeCancel", flowChangeCancelRequest);
  // Nothing was running on entry, so `busy_` is true here just when this cancel started; with no
  // record or a changed scope it stays false.
  cancelling_ = busy_;
}

void AppPayment::receive() {
  std::optional<AppPaymentResult> result = results_->take();
  if (!result) return;
  // Cleared before the result is applied, because `applySession` may start the finish job, which
  // `run` would refuse while busy.
  busy_ = false;
  cancelling_ = false;
  shown_ = shown_ || result->shown;
  const logging::Logger& logger = flow_.logger_;

  // Handled before the error, so a capability answer is remembered for the store even when the
  // same result carries a failure. A disabled answer ends the processing here.
  if (result->capability && record_) {
    const checkout::PosPayCapability& capability = *result->capability;
    flow_.shared_->capability.set(record_->StoreID, capability.Enabled);
    logger.Info("scan capability",
                {{"enabled", capability.Enabled}, {"reason", capability.Reason}, {"request_failed", false}});
    if (!capability.Enabled) {
      if (!clearUnexposed()) {
        err = kKeptPending;
      } else {
        closeUpdates();
        flow_.dropAppPay(false);
      }
      return;
    }
  }
  if (result->err) {
    const Error& failure = *result->err;
    logger.Warn("scan result rejected",
                {{"error_type", failure.Detail<connect::APIError>() != nullptr ? "APIError" : "Error"},
                 {"invalid_response", Is(failure, checkout::ErrInvalidPosPayResponse)}});
    err = kNotConfirmed;
    return;
  }
  if (!sameScope()) {
    err = kScopeChanged;
    return;
  }
  if (result->lookup) lookup_ = std::move(result->lookup);
  // Cleared before the session and the order are applied, since either may set a message of its
  // own. Until it is empty, `refreshDue` stays false.
  err.clear();
  if (result->methods) {
    // Buttons are matched to methods by count, so an unchanged count keeps the existing ones and
    // their click state.
    const bool recount = result->methods->size() != flow_.methods_.size();
    flow_.methods_ = std::move(*result->methods);
    if (recount) remakeMethodButtons();
  }
  if (result->session) applySession(*result);
  if (result->detail) applyOrder(*result->detail);
}

bool AppPayment::adopt(const checkout::PosPayRecovery& copy) {
  if (!flow_.module_->SavePosPay(qb::Context::Background(), copy)) return false;
  record_ = copy;
  return true;
}

void AppPayment::applySession(const AppPaymentResult& result) {
  const checkout::PosPaySession& incoming = *result.session;
  // Drops an answer older than the one held: with revision 7 held, 6 is ignored while 7 is applied
  // again.
  if (session_ && incoming.Revision < session_->Revision) return;
  // Changes go to a copy, so a failed save leaves the record, its collection key included, as it
  // was.
  checkout::PosPayRecovery copy = *record_;
  copy.SessionID = incoming.ID;
  if (result.collected) copy.CollectionKey.clear();
  if (!adopt(copy)) {
    err = kConfirmedNotSaved;
    return;
  }
  watchUpdates();
  checkout::PosPaySession next = incoming;
  if (session_) {
    // An answer may come without the link or the short code; the known ones are carried over so
    // the QR code stays usable.
    if (next.TillURL.empty()) next.TillURL = session_->TillURL;
    if (next.ShortCode.empty()) next.ShortCode = session_->ShortCode;
  }
  session_ = std::move(next);
  if (result.collected) amount_.Editor.SetText("");
  // `qrEncodedURL_` changes only after a successful upload, so a link that failed is tried again
  // with the next session applied.
  if (!session_->TillURL.empty() && session_->TillURL != qrEncodedURL_) encodeQR(session_->TillURL);
  if (session_->Paid()) finish();
}

void AppPayment::encodeQR(const std::string& link) {
  Result<print::Image> image =
      print::generateBarcode("qr", link, kQRSide, kQRSide, print::QRErrorCorrection::kH);
  if (!image) {
    flow_.logger_.Warn("scan qr not encoded", {{"error", image.error()}});
    return;
  }
  toolkit::TextureStore& textures = flow_.window_.Textures();
  Result<toolkit::Texture> uploaded = textures.Create(*image);
  if (!uploaded) {
    flow_.logger_.Warn("scan qr not uploaded", {{"error", uploaded.error()}});
    return;
  }
  // The old texture is released only once its replacement exists, so a failure above leaves the
  // earlier code on screen.
  if (qr_) textures.Release(qr_);
  qr_ = *uploaded;
  qrReady_ = true;
  qrEncodedURL_ = link;
  qrReveal_.Reset(0);
}

void AppPayment::applyOrder(const checkout::OrderDetail& detail) {
  checkout::Module& module = *flow_.module_;
  // The record is completed before the sale is confirmed. On failure the session stays, with its
  // error, and neither the tracking nor the confirmation below runs.
  if (!module.CompletePosPay(qb::Context::Background(), record_->StoreID, record_->ActorID)) {
    err = kNotCleared;
    return;
  }
  if (const std::shared_ptr<auth::Module>& auth = module.Auth(); auth && auth->State()) {
    const analytics::Facade analytics = auth->State()->Analytics();
    const std::string& currency = detail.TotalPriceCurrency;
    analytics.TrackOnce("order_created", detail.ID,
                        {{"store_id", record_->StoreID}, {"order_id", detail.ID}, {"currency", currency},
                         {"channel", std::string("pos")}});
    analytics.TrackOnce("checkout_paid", detail.ID, {{"order_id", detail.ID}, {"currency", currency}});
  }
  // Reads the snapshot from the record, so it has to come before the session is dropped.
  flow_.confirmPaidScan(detail, record_->Snapshot);
  closeUpdates();
  flow_.dropAppPay(false);
}

bool AppPayment::refreshDue(clock::SteadyTime now) const {
  // An error holds back automatic refreshes, and without a session there is nothing to read again.
  if (busy_ || !err.empty() || !session_ || now - lastPoll_ < kPollFloor) return false;
  // With revision 4 held, a hint of 6 makes a refresh due after 1 second; with no hint and no
  // reconnect it is due after 60.
  return hints_->reconnected || session_->Revision < hints_->hintRevision || now - lastPoll_ >= kPollEvery;
}

Status AppPayment::clearUnexposed() {
  if (!persisted_) return Ok();
  // Both must be empty: a session ID in the record or a session in memory shows that the backend
  // knows this checkout.
  if (record_ && record_->SessionID.empty() && !session_) {
    return flow_.module_->ClearPosPay(qb::Context::Background(), record_->StoreID, record_->ActorID);
  }
  return Fail("checkout must be resolved before clearing");
}

void AppPayment::suspend() {
  // Taken before the drop, so that the lines after it reach the wizard without reading a member of
  // this object.
  PaymentWizard& flow = flow_;
  if (!persisted_ && !busy_) {
    closeUpdates();
    flow.dropAppPay(false);
  }
  flow.active_ = false;
  flow.invalidate();
}

void AppPayment::closeUpdates() {
  // Safe to repeat, as the handle is emptied after use. Clearing the watched ID lets
  // `watchUpdates` subscribe to the same session again.
  if (unwatch_) unwatch_();
  unwatch_ = nullptr;
  hints_->detach();
  watchID_.clear();
}

void AppPayment::watchUpdates() {
  if (!record_ || record_->SessionID.empty() || record_->SessionID == watchID_) return;
  // Ends the watch of an earlier session. It also clears `watchID_`, so the new ID has to be set
  // after it.
  closeUpdates();
  watchID_ = record_->SessionID;
  // Attached before subscribing, so a hint delivered at once already finds a window to redraw.
  hints_->attach(flow_.window_);
  unwatch_ = flow_.module_->WatchPosPay(watchID_, [hints = hints_](std::int64_t revision) {
    hints->note(revision);
    hints->redraw();
  });
}

}  // namespace qb::payment_panel
