/*
 * Carries out the backend calls of a scan checkout and packs each answer into an AppPaymentResult,
 * with failures held in its err instead of thrown. The refresh job moves a checkout along: it
 * mints a session when the record has none and polls or reads it afterwards. The other jobs act on
 * an existing session or on the order it paid for. They keep no state between calls, so what makes
 * a repeat match the first attempt, such as the mint and collection keys, has to come in with the
 * saved record.
 */
#include "internal/ui/panels/payment/app_payment_jobs.h"

#include <chrono>
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/orders/order_service.h"
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"
#include "internal/modules/checkout/pos_pay/pos_pay_validation.h"
#include "internal/modules/checkout/reference/payment_service.h"

namespace qb::payment_panel {

namespace {

constexpr std::chrono::seconds kOrderLimit{20};
const Error kNoPosPay("app payments are not available");
const Error kNoOrders("order service not ready");

AppPaymentResult FromSession(Result<checkout::PosPaySession> session) {
  if (!session) return Failed(session.error());
  AppPaymentResult result;
  result.session = std::move(*session);
  return result;
}

}  // namespace

// pollShown is tested first and relies on the record already having a session ID. Without it, a
// record with an ID gets a status read, and one without goes through capability and mint.
AppPaymentResult refreshJob(const RefreshInputs& inputs) {
  if (!inputs.posPay) return Failed(kNoPosPay);
  const qb::Context ctx = qb::Context::Background();
  const checkout::PosPayService& posPay = *inputs.posPay;
  const checkout::PosPayRecovery& record = inputs.record;
  AppPaymentResult result;
  // A placeholder failure; each path below either assigns a real answer or returns.
  Result<checkout::PosPaySession> session = Fail(kNoPosPay);
  if (inputs.pollShown) {
    // Set before the call, so the result says a poll was tried even when it fails.
    result.shown = true;
    session = posPay.PollShown(ctx, record.StoreID, record.SessionID);
  } else if (!record.SessionID.empty()) {
    session = posPay.Status(ctx, record.StoreID, record.SessionID);
  } else {
    if (!inputs.capabilityKnown) {
      Result<checkout::PosPayCapability> capability = posPay.Capability(ctx, record.StoreID);
      if (!capability) return Failed(capability.error());
      result.capability = *capability;
      // A store with the feature off gives a result holding the capability alone, with neither
      // session nor error. When capabilityKnown is set, this check is skipped and the mint goes
      // ahead.
      if (!capability->Enabled) return result;
    }
    // The cart is rebuilt from the saved snapshot, not read from the live one, so repeating the
    // mint key also repeats the same basket.
    checkout::Cart cart;
    cart.Restore(record.Snapshot);
    session = posPay.Mint(ctx, record.StoreID, record.MintKey, cart, record.ChannelID, "qr");
  }
  if (!session) {
    // The error is put on the result built so far, so that `shown` and `capability` still reach
    // the frame along with it.
    result.err = session.error();
    return result;
  }
  result.session = std::move(*session);
  if (inputs.fetchMethods && inputs.payment) {
    // A failed fetch of the methods is dropped without an error, since the session is already in
    // hand and matters more.
    if (auto methods = inputs.payment->FetchMethods(ctx)) result.methods = std::move(*methods);
  }
  return result;
}

// An order that comes back under another ID counts as an invalid response, so a different sale is
// never confirmed as this one.
AppPaymentResult finishJob(checkout::OrderService* orders, const std::string& orderID) {
  if (orders == nullptr) return Failed(kNoOrders);
  auto [ctx, cancel] = WithTimeout(qb::Context::Background(), kOrderLimit);
  Result<checkout::OrderDetail> detail = orders->GetOrder(ctx, orderID);
  cancel();
  if (!detail) return Failed(detail.error());
  if (detail->ID != orderID) return Failed(checkout::ErrInvalidPosPayResponse);
  AppPaymentResult result;
  result.detail = std::move(*detail);
  return result;
}

// The closure picks which session call is made; this job adds the null check and the packing.
AppPaymentResult sessionJob(const checkout::PosPayService* posPay, const std::string& store,
                            const std::string& sessionID, const SessionRequest& request) {
  if (posPay == nullptr) return Failed(kNoPosPay);
  return FromSession(request(*posPay, store, sessionID));
}

AppPaymentResult lookupJob(const checkout::PosPayService* posPay, const std::string& store,
                           const std::string& sessionID, const std::string& phone) {
  if (posPay == nullptr) return Failed(kNoPosPay);
  Result<checkout::PosPayLookup> lookup = posPay->Lookup(qb::Context::Background(), store, sessionID, phone);
  if (!lookup) return Failed(lookup.error());
  AppPaymentResult result;
  result.lookup = std::move(*lookup);
  return result;
}

// Key, method and amount all come from the record, so a retry sends the same collection again and
// not a new one.
AppPaymentResult collectJob(const checkout::PosPayService* posPay, const checkout::PosPayRecovery& record) {
  if (posPay == nullptr) return Failed(kNoPosPay);
  AppPaymentResult result = FromSession(posPay->Collect(qb::Context::Background(), record.StoreID, record.SessionID,
                                                        record.CollectionKey, record.CollectionMethod,
                                                        record.CollectionAmount));
  // True only when the call succeeded, which sets this result apart from other jobs that return a
  // session.
  result.collected = !result.err;
  return result;
}

Result<checkout::PosPaySession> flowChangeCancelRequest(const checkout::PosPayService& posPay,
                                                        const std::string& store, const std::string& sessionID) {
  Result<checkout::PosPaySession> session =
      posPay.Cancel(qb::Context::Background(), store, sessionID, "cashier_changed_flow");
  if (!session) return session;
  const std::string& status = session->Status;
  // A cancel that succeeds as a call can still leave the session in another state. A status of
  // "paid", for instance, becomes an error ending in ": cancel left session paid".
  if (status == "voided" || status == "reversed" || status == "reversing") return session;
  return Fail(checkout::ErrInvalidPosPayResponse.Retexted(checkout::ErrInvalidPosPayResponse.Message() +
                                                          ": cancel left session " + status));
}

}  // namespace qb::payment_panel
