#pragma once

// The jobs of a scan checkout, one per request the session makes. Each runs
// on a background task over the inputs its starter took on the UI thread,
// reads nothing of the screen, and returns what the frame is to apply.

#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/modules/checkout/pos_pay/pos_pay_recovery.h"
#include "internal/ui/panels/payment/app_payment.h"

namespace qb::checkout {
class OrderService;
class PaymentService;
class PosPayService;
}  // namespace qb::checkout

namespace qb::payment_panel {

// What the refresh decided on the UI thread.
struct RefreshInputs {
  std::shared_ptr<checkout::PosPayService> posPay;
  std::shared_ptr<checkout::PaymentService> payment;
  checkout::PosPayRecovery record;  // a copy, as saved
  bool pollShown = false;           // the QR is up and not yet reported shown
  bool capabilityKnown = false;     // the store's answer is cached, whatever it is
  bool fetchMethods = false;        // the wizard has no payment methods
};

// Exactly one of a poll-shown, a status read, or the capability and the mint
// under the record's mint key; then the payment methods when asked for.
AppPaymentResult refreshJob(const RefreshInputs& inputs);
// The paid session's order, which must be the one asked for.
AppPaymentResult finishJob(checkout::OrderService* orders, const std::string& orderID);
AppPaymentResult sessionJob(const checkout::PosPayService* posPay, const std::string& store,
                            const std::string& sessionID, const SessionRequest& request);
AppPaymentResult lookupJob(const checkout::PosPayService* posPay, const std::string& store,
                           const std::string& sessionID, const std::string& phone);
// The till collection the saved record names.
AppPaymentResult collectJob(const checkout::PosPayService* posPay, const checkout::PosPayRecovery& record);

// The cancel of a session the cashier left; it must leave the session voided
// or being reversed.
Result<checkout::PosPaySession> flowChangeCancelRequest(const checkout::PosPayService& posPay,
                                                        const std::string& store, const std::string& sessionID);

}  // namespace qb::payment_panel
