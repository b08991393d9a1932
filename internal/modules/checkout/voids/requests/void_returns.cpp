/*
 * Keeps track of refunds handed back at the till until the backend has accepted each one. A
 * confirmation is entered in records_ under mu_, then saved and sent with the lock released, so
 * every later step looks the record up again. The backend's answer marks the leg synced, drops it
 * so that it is owed again, or leaves it unsynced for sendOwedReturns. Dismissing changes only the
 * phase; the record itself stays.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "internal/modules/checkout/voids/records/void_bodies.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/requests/void_reply.h"
#include "internal/modules/checkout/voids/texts/void_refusal.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/urlx/escape.h"

// Refund legs the cashier hands back, their confirmations to the backend,
// and clearing the notice of a settled void.
namespace qb::checkout {

// Fails only when the void is unknown here or the backend finally refuses the leg. A repeated
// confirmation, a leg that is not owed and an outage all return Ok.
Status VoidManager::ConfirmReturned(const Context& ctx, std::string_view client_request_id,
                                    std::string_view payment_id) {
  // Taken before the lock, so the callback never runs while mu_ is held.
  const std::optional<analytics::Facade> facade =
      deps_.Analytics ? std::optional(deps_.Analytics()) : std::nullopt;
  VoidReturn ret;
  std::string voidID, storeID, orderID;
  bool described = false;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    if (it == records_.end()) return Fail("this void is no longer on this till");
    VoidRecord& record = it->second;
    if (record.Returns.contains(std::string(payment_id))) return Ok();  // confirmed before
    const std::vector<OwedRefund> owed = record.OwedRefunds();
    auto leg = std::find_if(owed.begin(), owed.end(), [&](const OwedRefund& r) { return r.PaymentID == payment_id; });
    if (leg == owed.end()) return Ok();
    // Wire holds the backend's view of the void. With it the leg gets a reference built from both
    // ids, such as "till-return:v1:42"; without it the leg is LocalOnly and has none.
    described = record.Wire.has_value();
    // Before the backend knows the void, the leg stays on the till.
    ret = {.PaymentID = leg->PaymentID,
           .Method = leg->Method,
           .Amount = leg->Amount,
           .Reference = described ? tillReturnReference(record.VoidID, leg->PaymentID) : std::string(),
           .LocalOnly = !described,
           .Synced = false,
           .ConfirmedAt = now_->Now()};
    // Entered before the lock is released, so a second tap finds it above and does not send again.
    record.Returns.insert_or_assign(ret.PaymentID, ret);
    record.UpdatedAt = ret.ConfirmedAt;
    // Copied out because the record may change or vanish once the lock is gone.
    voidID = record.VoidID;
    storeID = record.StoreID;
    orderID = record.OrderID;
  }
  Status saved = repo_.upsertReturn(ctx, client_request_id, ret);
  // A failed save does not hold back the confirmation, but it does hold back the event below.
  if (!saved) logger_.Warn("save till refund confirmation", {{"error", saved.error()}});
  publishChanged(ctx);
  Status sent = described ? sendReturned(ctx, client_request_id, storeID, voidID, ret) : Ok();
  // An outage also counts as sent, so the event marks the money handed back, not the backend's
  // receipt. The key, such as "c-1:42", keeps it to one per leg, and the store check keeps it from
  // being counted for another store.
  if (saved && sent && facade && facade->Attribution().StoreID == storeID) {
    facade->TrackOnce("order_refunded", std::string(client_request_id) + ":" + ret.PaymentID,
                      {{"store_id", storeID}, {"order_id", orderID}});
  }
  return sent;
}

// Returns an error only for a final refusal. Offline, signed out or after an unclear failure it
// returns Ok and leaves Synced false, which is what the next pass looks for.
Status VoidManager::sendReturned(const Context& ctx, std::string_view client_request_id, std::string_view store_id,
                                 std::string_view void_id, const VoidReturn& ret) {
  const std::shared_ptr<VoidAPI> client = api();
  const VoidActor who = actor();
  if (!client || offline() || (who.ID.empty() && who.Email.empty())) return Ok();  // stays owed
  // Both ids are escaped so that a slash inside one cannot split the path.
  const std::string path = "/v1/api/orders/" + urlx::PathSegmentEscape(store_id) + "/voids/" +
                           urlx::PathSegmentEscape(void_id) + "/confirm-returned/";
  const std::string body = ConfirmReturnBody(ret.PaymentID, ret.Reference);
  Result<std::string> reply =
      replyText([&](const connect::Output& out) { return client->Post(ctx, path, body, out); });
  // Success alone settles the leg; the body is applied only if it holds a void, so an empty 200 is
  // enough.
  if (reply) {
    markReturned(ctx, client_request_id, ret.PaymentID);
    if (Result<VoidWire> wire = parseVoidEnvelope(*reply)) ApplyWire(*wire, false);
    return Ok();
  }
  // A 400 is final and takes this branch; a 503 gives no APIError here and falls through to the
  // retry.
  if (const connect::APIError* refused = finalAPIError(reply.error())) {
    // The leg is owed again and shows on the card with the backend's word.
    {
      std::lock_guard lock(mu_);
      if (auto it = records_.find(client_request_id); it != records_.end()) it->second.Returns.erase(ret.PaymentID);
    }
    (void)repo_.deleteReturn(ctx, client_request_id, ret.PaymentID);
    publishChanged(ctx);
    return Fail(refused->Error());
  }
  logger_.Warn("confirm-returned not confirmed by Quarn; will retry", {{"void_id", void_id}, {"error", reply.error()}});
  return Ok();
}

// The flag is set under the lock and a copy is saved after it. If the record or the leg has gone
// in the meantime there is nothing to mark.
void VoidManager::markReturned(const Context& ctx, std::string_view client_request_id, std::string_view payment_id) {
  VoidReturn synced;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    if (it == records_.end()) return;
    auto ret = it->second.Returns.find(std::string(payment_id));
    if (ret == it->second.Returns.end()) return;
    ret->second.Synced = true;
    synced = ret->second;
  }
  (void)repo_.upsertReturn(ctx, client_request_id, synced);
}

// The list is copied first because sendReturned takes mu_ itself and waits on the network.
void VoidManager::sendOwedReturns(const Context& ctx) {
  struct owedConfirmation {
    std::string crid, storeID, voidID;
    VoidReturn ret;
  };
  std::vector<owedConfirmation> owed;
  {
    std::lock_guard lock(mu_);
    for (const auto& [crid, record] : records_) {
      // The path needs the void id, so a void the backend has not described yet is passed over.
      if (record.VoidID.empty() || !record.Wire) continue;
      for (const auto& [paymentID, ret] : record.Returns) {
        // LocalOnly legs have no reference yet; they qualify once the backend's void has been
        // applied to the record.
        if (!ret.LocalOnly && !ret.Synced) owed.push_back({crid, record.StoreID, record.VoidID, ret});
      }
    }
  }
  for (const owedConfirmation& one : owed) {
    // A refusal is logged and the loop goes on, so one leg does not hold up the others.
    if (Status sent = sendReturned(ctx, one.crid, one.storeID, one.voidID, one.ret); !sent) {
      logger_.Warn("confirm-returned refused", {{"void_id", one.voidID}, {"error", sent.error()}});
    }
  }
}

void VoidManager::Dismiss(std::string_view client_request_id) {
  const Context ctx = Context::Background();
  VoidRecord dismissed;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    // An open void, for example one with a cash leg still owed, keeps its notice.
    if (it == records_.end() || it->second.Open()) return;
    // The record is kept under a new phase, not erased, because it must go on blocking a second
    // void of the sale.
    it->second.Phase = std::string(kPhaseDismissed);
    it->second.UpdatedAt = now_->Now();
    dismissed = it->second;
  }
  persist(ctx, dismissed);
  publishChanged(ctx);
}

}  // namespace qb::checkout
