/*
 * Works out from a void's phase, status, backend copy and confirmed returns what the till still
 * has to do about it. The methods only read the record. Open builds on OwedRefunds and
 * hasUnsyncedReturn, while pollable applies its own, narrower phase test.
 */
#include "internal/modules/checkout/voids/records/void_record.h"

#include <algorithm>

#include "internal/base/text.h"
#include "internal/utf8/letter_case.h"

namespace qb::checkout {
namespace {

bool equalFold(std::string_view a, std::string_view b) { return utf8::LowerEachRune(a) == utf8::LowerEachRune(b); }

bool awaitingBackend(std::string_view status) { return status == kVoidPendingApproval || status == kVoidApproved; }

}  // namespace

std::string tillReturnReference(std::string_view void_id, std::string_view payment_id) {
  return "till-return:" + std::string(void_id) + ":" + std::string(payment_id);
}

std::vector<OwedRefund> VoidRecord::OwedRefunds() const {
  std::vector<OwedRefund> owed;
  // Until the backend has described an offline void, its paid cash payments are what is owed.
  // Afterwards the backend's required refunds count, and only once the void is completed. A leg
  // found in Returns is no longer owed, synced or not.
  if (Offline && !Wire) {
    for (const VoidPayment& payment : Target.Payments) {
      if (!payment.Paid || payment.Method != kPayCash || Returns.contains(payment.ID)) continue;
      owed.push_back({payment.ID, std::string(kPayCash), payment.Amount, Target.Currency});
    }
  } else if (Wire && Status == kVoidCompleted) {
    for (const TillRefund& refund : Wire->TillRefunds) {
      if (!refund.Required() || Returns.contains(refund.PaymentID)) continue;
      owed.push_back({refund.PaymentID, refund.Method, refund.Amount, refund.Currency});
    }
  }
  return owed;
}

bool VoidRecord::hasUnsyncedReturn() const {
  return std::any_of(Returns.begin(), Returns.end(),
                     [](const auto& entry) { return !entry.second.LocalOnly && !entry.second.Synced; });
}

bool VoidRecord::Open() const {
  // The phase is judged before anything else, so a dismissed void is closed even with refunds
  // still owed.
  if (Phase == kPhaseSending || Phase == kPhaseQueuedOffline || Phase == kPhaseQueuedRequest) return true;
  if (Phase == kPhaseDismissed) return false;
  if (awaitingBackend(Status)) return true;
  if (!OwedRefunds().empty()) return true;
  return hasUnsyncedReturn();
}

bool VoidRecord::pollable() const {
  if (Phase != kPhaseSynced || VoidID.empty()) return false;
  if (awaitingBackend(Status)) return true;
  // Required refunds keep the polling going even when all are confirmed here, where Open would
  // already say no.
  if (Status == kVoidCompleted && Wire &&
      std::any_of(Wire->TillRefunds.begin(), Wire->TillRefunds.end(), [](const TillRefund& r) { return r.Required(); })) {
    return true;
  }
  return hasUnsyncedReturn();
}

bool VoidRecord::TabPending() const {
  if (Kind != kVoidKindTab || Phase == kPhaseDismissed) return false;
  // A tab in kPhaseQueuedOffline does not count by its phase, only by its status.
  return Phase == kPhaseSending || Phase == kPhaseQueuedRequest || awaitingBackend(Status);
}

bool VoidRecord::isRequester(const VoidActor& actor) const {
  // With no requester on record, everyone counts as the requester.
  if (RequestedEmail.empty() && RequestedID.empty()) return true;
  if (!RequestedEmail.empty() && !actor.Email.empty()) {
    // When both e-mails are known they alone decide, so an equal id does not rescue a different
    // address.
    return equalFold(TrimSpace(RequestedEmail), TrimSpace(actor.Email));
  }
  return !RequestedID.empty() && RequestedID == actor.ID;
}

bool VoidRecord::blocksNewVoid() const {
  // A rejected void blocks nothing if it was only requested, but still blocks if it was carried
  // out offline.
  return !((Status == kVoidRejected || Status == kVoidFailed) && !Offline);
}

}  // namespace qb::checkout
