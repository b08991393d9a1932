/*
 * Takes a void request from staff through to its first answer, for orders and for tabs. Both entry
 * points validate, build a record under a fresh client request id and store it through insertNew,
 * which refuses it while another void is open. Without a backend the record stays queued;
 * otherwise it is posted once, and afterFirstPost binds the answer, drops a refused record or
 * keeps an unanswered one. The shared maps and inflight_ are touched here only under mu_, which is
 * released before saving, sending or applying a wire.
 */
#include <utility>

#include "internal/base/text.h"
#include "internal/ids/uuid.h"
#include "internal/modules/checkout/tabs/draft_tab.h"
#include "internal/modules/checkout/voids/records/void_bodies.h"
#include "internal/modules/checkout/voids/records/void_targets.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/requests/void_reply.h"
#include "internal/modules/checkout/voids/texts/void_reasons.h"
#include "internal/modules/checkout/voids/texts/void_refusal.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/urlx/escape.h"

// Staff asking for a void: the checks, the new record, the first send and
// what its answer makes of the record.
namespace qb::checkout {
namespace {

const Error ErrNotSignedIn = Error::Sentinel("not signed in");

// Starts in the sending phase; callers change it before insertNew when the request has to queue.
// OccurredAt is fixed here, and postOrderVoid sends it instead of the time of posting.
VoidRecord newRecord(std::string_view kind, std::string store, const VoidActor& actor, VoidTime now,
                     std::string_view reason_code, std::string_view note) {
  VoidRecord record;
  record.ClientRequestID = ids::NewUUIDv4();
  record.Kind = std::string(kind);
  record.StoreID = std::move(store);
  record.ReasonCode = std::string(reason_code);
  record.ReasonNote = std::string(TrimSpace(note));
  record.Phase = std::string(kPhaseSending);
  record.OccurredAt = record.CreatedAt = record.UpdatedAt = now;
  record.RequestedBy = actor.Name;
  record.RequestedEmail = actor.Email;
  record.RequestedID = actor.ID;
  return record;
}

// Uses the record's own client request id, so sending the same record again presents the same id.
// Without a device id the field is left unset, not empty.
VoidRequestFields requestFields(const VoidRecord& record, const std::string& device) {
  return {.ReasonCode = record.ReasonCode,
          .ReasonNote = record.ReasonNote,
          .ClientRequestID = record.ClientRequestID,
          .DeviceID = device.empty() ? std::nullopt : std::optional(device)};
}

std::string ordersPath(std::string_view store_id) { return "/v1/api/orders/" + urlx::PathSegmentEscape(store_id); }

}  // namespace

VoidRequestOutcome VoidManager::RequestOrderVoid(const Context& ctx, std::string_view reason_code,
                                                 std::string_view note, const VoidTarget& given) {
  if (Status valid = ValidateVoidReason(reason_code, note); !valid) return {{}, valid};
  if (given.IsClosed()) return {{}, Fail("this order is already cancelled")};
  if (given.Marketplace) return {{}, Fail("use Reject in Incoming orders for marketplace orders")};
  std::string store = storeID();
  if (store.empty()) return {{}, Fail("no store selected")};
  const VoidActor who = actor();
  VoidTarget target = given;
  if (deps_.Analytics) target.AnalyticsActor = deps_.Analytics().Attribution();

  VoidRecord record = newRecord(kVoidKindOrder, std::move(store), who, now_->Now(), reason_code, note);
  record.OrderID = target.OrderID;
  record.OrderNumber = target.OrderNumber;
  record.OfflineKey = target.OfflineKey;
  // A sale not yet synced has no backend order to void now.
  const bool queued = target.OrderID.empty() || offline() || !api();
  // A queued void that the policy lets this cashier do alone counts as carried out here and is
  // marked Offline. One with reasons against it only waits as a request. When the backend can be
  // reached, the policy is not consulted at this point.
  if (queued && evaluate(ctx, true, target).Self) {
    record.Phase = std::string(kPhaseQueuedOffline);
    record.Offline = true;
  } else if (queued) {
    record.Phase = std::string(kPhaseQueuedRequest);
  }
  record.Target = std::move(target);

  const std::string crid = record.ClientRequestID;
  // The lookup runs inside insertNew under mu_, so two requests for one order can't both find
  // nothing open and both be stored.
  if (auto open = insertNew(ctx, record, !queued, [&]() -> const VoidRecord* {
        const VoidRecord* latest = latestVoidLocked(record.OrderID, record.OrderNumber, record.OfflineKey);
        return latest != nullptr && latest->blocksNewVoid() ? latest : nullptr;
      })) {
    return {std::move(*open), Fail(ErrVoidInProgress)};
  }
  if (queued) {
    // Only a void carried out here is tracked and gets a slip; a queued request has not taken
    // effect yet.
    if (record.Offline) {
      trackVoid(record);
      printSlip(ctx, crid);
    }
    publishChanged(ctx);
    logger_.Info("void recorded while offline", {{"order", record.OrderNumber}, {"phase", record.Phase}});
    return {Record(crid).value_or(record), Ok()};
  }
  Result<VoidWire> answer = postOrderVoid(ctx, record, false);
  release(crid);
  return afterFirstPost(ctx, answer, record);
}

VoidRequestOutcome VoidManager::RequestTabVoid(const Context& ctx, std::string_view reason_code,
                                               std::string_view note, const DraftTab& tab) {
  if (Status valid = ValidateVoidReason(reason_code, note); !valid) return {{}, valid};
  std::string store = storeID();
  if (store.empty()) return {{}, Fail("no store selected")};
  const std::string& kitchenRef = tab.Snapshot.StationReference;
  if (kitchenRef.empty()) return {{}, Fail("this tab has no kitchen reference")};

  std::optional<std::map<std::string, std::string>> stations;
  if (deps_.StationsFor) {
    std::vector<std::string> products;
    for (const CartItem& item : tab.Snapshot.Items) products.push_back(item.ProductID);
    stations = deps_.StationsFor(ctx, products);
  }
  VoidRecord record = newRecord(kVoidKindTab, std::move(store), actor(), now_->Now(), reason_code, note);
  record.OrderNumber = tab.Label;
  record.ClientRef = kitchenRef;
  record.TabID = tab.ID;
  const decimal::Decimal payable = deps_.Payable ? deps_.Payable(tab.Snapshot) : tab.Snapshot.Total();
  record.Target = tabTargetFrom(tab, payable, deps_.Currency ? deps_.Currency() : std::string(), stations);
  // A tab void always needs the backend; the till never carries one out.
  const bool queued = offline() || !api();
  if (queued) record.Phase = std::string(kPhaseQueuedRequest);

  const std::string crid = record.ClientRequestID;
  if (auto open = insertNew(ctx, record, !queued, [&]() -> const VoidRecord* {
        // Matches on the tab's id, and an earlier void of the tab that is no longer pending does
        // not block a new one.
        for (const auto& [id, other] : records_) {
          if (other.TabID == tab.ID && other.TabPending()) return &other;
        }
        return nullptr;
      })) {
    return {std::move(*open), Fail(ErrVoidInProgress)};
  }
  if (queued) {
    publishChanged(ctx);
    return {Record(crid).value_or(record), Ok()};
  }
  Result<VoidWire> answer = postTabVoid(ctx, record);
  release(crid);
  return afterFirstPost(ctx, answer, record);
}

// Returns the blocking void, or nullopt once the new record is stored. open runs with mu_ held and
// returns a pointer into records_, so it must not lock again, and its result is copied before the
// lock goes. A caller that passes send_now must call release after the post, or the id stays in
// inflight_.
std::optional<VoidRecord> VoidManager::insertNew(const Context& ctx, VoidRecord record, bool send_now,
                                                 const std::function<const VoidRecord*()>& open) {
  VoidRecord stored;
  {
    std::lock_guard lock(mu_);
    if (const VoidRecord* existing = open()) return *existing;
    // The pass must not send it while its first send runs.
    if (send_now) inflight_.insert(record.ClientRequestID);
    stored = record;
    records_.insert_or_assign(record.ClientRequestID, std::move(record));
  }
  persist(ctx, stored);
  return std::nullopt;
}

// Here offline means that the void was already carried out on this till, not that the connection
// is down now.
Result<VoidWire> VoidManager::postOrderVoid(const Context& ctx, const VoidRecord& record, bool offline) {
  const std::shared_ptr<VoidAPI> client = api();
  if (!client) return Fail(ErrNotSignedIn);
  const std::string device = deviceID();
  const std::string body = OrderVoidBody({.Request = requestFields(record, device),
                                          .Offline = offline,
                                          .OccurredAt = record.OccurredAt,
                                          .ActingCashierEmail = record.RequestedEmail});
  const std::string path =
      ordersPath(record.StoreID) + "/" + urlx::PathSegmentEscape(record.OrderID) + "/actions/void/";
  if (!offline) return voidReply([&](const connect::Output& out) { return client->Post(ctx, path, body, out); });
  // A void already carried out here goes out signed by this till.
  auto* proven = dynamic_cast<DeviceProvenVoidAPI*>(client.get());
  // A client without device proof, or a till without a device id, fails here instead of falling
  // back to the plain post.
  if (proven == nullptr || device.empty()) return Fail(connect::ErrDeviceProofUnavailable);
  return voidReply([&](const connect::Output& out) { return proven->PostWithDeviceProof(ctx, path, body, out); });
}

Result<VoidWire> VoidManager::postTabVoid(const Context& ctx, const VoidRecord& record) {
  const std::shared_ptr<VoidAPI> client = api();
  if (!client) return Fail(ErrNotSignedIn);
  const std::string body = TabVoidBody(record.ClientRef, requestFields(record, deviceID()), record.Target);
  const std::string path = ordersPath(record.StoreID) + "/tab-voids/";
  return voidReply([&](const connect::Output& out) { return client->Post(ctx, path, body, out); });
}

VoidRequestOutcome VoidManager::afterFirstPost(const Context& ctx, const Result<VoidWire>& answer,
                                               const VoidRecord& record) {
  const std::string& crid = record.ClientRequestID;
  if (answer) {
    bindWire(crid, *answer);
    return {Record(crid).value_or(record), Ok()};
  }
  // Only a final API error drops the record. After any other failure the backend may still have
  // taken the void, so the record is kept and returned with ErrVoidUnconfirmed.
  if (const connect::APIError* refused = finalAPIError(answer.error())) {
    drop(ctx, crid);
    if (refused->Code() == "void_in_progress") {
      // The refusal can carry the void that is already open, and the till then follows that one. A
      // body that doesn't parse falls through to the ordinary refusal.
      if (Result<VoidWire> other = parseVoidEnvelope(refused->Body)) {
        return {adoptOther(ctx, *other, record), Fail(ErrVoidInProgress)};
      }
    }
    return {{}, Fail(refusalError(*refused))};
  }
  logger_.Warn("void request unanswered; retrying as a request",
               {{"order", record.OrderNumber}, {"error", answer.error()}});
  // The request's context may have ended with the time-out; the attempt is
  // still saved and announced.
  markAttempt(Context::Background(), crid);
  return {Record(crid).value_or(record), Fail(ErrVoidUnconfirmed)};
}

VoidRecord VoidManager::adoptOther(const Context& ctx, const VoidWire& other, const VoidRecord& own) {
  std::string crid;
  std::optional<VoidRecord> made;
  {
    std::lock_guard lock(mu_);
    // Reuses the record already indexed for this void, so that one backend void is not followed
    // twice. An index entry whose record is gone does not count.
    if (auto indexed = byVoid_.find(other.ID); indexed != byVoid_.end() && records_.contains(indexed->second)) {
      crid = indexed->second;
    } else {
      // Follows the open void with the target this till built.
      made = own;
      // Built from the backend's id, so void 42 gives "adopted-42". bindWire recognises these
      // records by the prefix, and the two must change together.
      made->ClientRequestID = "adopted-" + other.ID;
      made->Phase = std::string(kPhaseSynced);
      made->VoidID = other.ID;
      made->Offline = false;
      made->RequestedBy = other.RequestedByName();
      // The name now comes from the other void, so this cashier's e-mail and id must not stay
      // beside it.
      made->RequestedEmail.clear();
      made->RequestedID.clear();
      crid = made->ClientRequestID;
      records_.insert_or_assign(crid, *made);
      byVoid_[other.ID] = crid;
    }
  }
  if (made) persist(ctx, *made);
  ApplyWire(other, false);
  return Record(crid).value_or(made.value_or(own));
}

void VoidManager::bindWire(std::string_view client_request_id, const VoidWire& wire) {
  std::optional<voidFold> fold;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    if (it != records_.end()) {
      VoidRecord& record = it->second;
      // When the record moves to a different void, its old index entry goes too, but only if it
      // still points to this record.
      if (!record.VoidID.empty() && record.VoidID != wire.ID) {
        if (auto old = byVoid_.find(record.VoidID); old != byVoid_.end() && old->second == client_request_id) {
          byVoid_.erase(old);
        }
      }
      // An adopted record may already follow this void. It has to be looked up before byVoid_ is
      // pointed at this record below, since the index would no longer lead to it.
      if (auto indexed = byVoid_.find(wire.ID); indexed != byVoid_.end() && indexed->second != client_request_id &&
                                                indexed->second.starts_with("adopted-")) {
        if (auto adopted = records_.find(indexed->second); adopted != records_.end()) {
          fold = foldLocked(record, adopted->second);
        }
      }
      record.VoidID = wire.ID;
      byVoid_[wire.ID] = record.ClientRequestID;
    }
  }
  // Runs once the lock is released. The wire is applied last, when byVoid_ already leads from its
  // id to this record, and it is applied even if the record is gone.
  if (fold) finishFold(Context::Background(), *fold);
  ApplyWire(wire, false);
}

}  // namespace qb::checkout
