/*
 * ApplyWire is the way in for one void as the backend describes it. It reads the device id, store
 * and parked tabs before taking mu_, merges the wire into a record under the lock, then works from
 * a copy to save, track, remove a tab, print and publish. records_ is keyed by client request id
 * and byVoid_ maps a void id to that key, so the two have to change together. Folding two records
 * of one void is split the same way: foldLocked edits the maps and finishFold writes the result to
 * the store.
 */
#include <algorithm>
#include <utility>

#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"

// Merging the backend's word on a void into the till's records: found or
// adopted, moved forward only, its refund legs reconciled, then saved and
// followed up outside the record lock.
namespace qb::checkout {
namespace {

// Rejected, failed and completed share this rank, so rank alone cannot order them and ApplyWire
// also compares the status itself.
constexpr int kFinalRank = 3;

// An unknown or empty status ranks 0, so "archived" arriving after "approved" (2) counts as a step
// back and is dropped.
int statusRank(std::string_view status) {
  if (status == kVoidPendingApproval) return 1;
  if (status == kVoidApproved) return 2;
  if (status == kVoidRejected || status == kVoidFailed || status == kVoidCompleted) return kFinalRank;
  return 0;
}

// A void the till should follow although it holds no record of it.
bool needsTill(const VoidWire& wire) {
  return wire.Status == kVoidPendingApproval || wire.Status == kVoidApproved ||
         std::any_of(wire.TillRefunds.begin(), wire.TillRefunds.end(), [](const TillRefund& r) { return r.Required(); });
}

// A wire is a tab void just when it has a client reference and no order id; with neither, it
// counts as an order.
bool adoptsAsOrder(const VoidWire& wire) { return !wire.OrderID.empty() || wire.ClientRef.empty(); }

// A leg the backend already counted as handed back never goes back to owed.
void keepReturnedLegs(const VoidWire& old, VoidWire& next) {
  for (TillRefund& refund : next.TillRefunds) {
    if (refund.Returned()) continue;
    auto kept = std::find_if(old.TillRefunds.begin(), old.TillRefunds.end(), [&](const TillRefund& r) {
      return r.PaymentID == refund.PaymentID && r.Returned();
    });
    // The stored leg replaces the incoming one whole, amount and method included, not just its
    // status.
    if (kept != old.TillRefunds.end()) refund = *kept;
  }
}

}  // namespace

bool VoidManager::wireEqual(const VoidWire& a, const VoidWire& b) {
  // Compares the stored form, so two wires that would be saved alike count as equal.
  return EncodeStoredVoidWire(a) == EncodeStoredVoidWire(b);
}

// Called before mu_ is taken, so the tab list is not walked under the record lock.
VoidManager::adoptFacts VoidManager::factsForAdoption(const VoidWire& wire) const {
  adoptFacts facts;
  facts.StoreID = storeID();
  if (!adoptsAsOrder(wire) && deps_.Tabs) {
    for (const DraftTab& tab : deps_.Tabs->Tabs()) {
      if (tab.Snapshot.StationReference == wire.ClientRef) {
        facts.TabID = tab.ID;
        break;
      }
    }
  }
  return facts;
}

VoidRecord* VoidManager::recordForWireLocked(const VoidWire& wire) {
  if (auto indexed = byVoid_.find(wire.ID); indexed != byVoid_.end()) {
    if (auto it = records_.find(indexed->second); it != records_.end()) return &it->second;
  }
  if (wire.ClientRequestID.empty()) return nullptr;
  auto it = records_.find(wire.ClientRequestID);
  // A record already tied to another void id is no match, even under the same client request id.
  if (it == records_.end() || !(it->second.VoidID.empty() || it->second.VoidID == wire.ID)) return nullptr;
  return &it->second;
}

std::string VoidManager::adoptLocked(const VoidWire& wire, const adoptFacts& facts) {
  VoidRecord record;
  // The key follows from the void id, so void "a2" is adopted as "adopted-a2".
  record.ClientRequestID = "adopted-" + wire.ID;
  record.VoidID = wire.ID;
  record.Kind = std::string(adoptsAsOrder(wire) ? kVoidKindOrder : kVoidKindTab);
  record.StoreID = facts.StoreID;
  record.OrderID = wire.OrderID;
  record.OrderNumber = wire.OrderNumber;
  record.ClientRef = wire.ClientRef;
  record.ReasonCode = wire.ReasonCode;
  record.ReasonNote = wire.ReasonNote;
  record.Phase = std::string(kPhaseSynced);
  record.RequestedBy = wire.RequestedByName();
  record.CreatedAt = record.UpdatedAt = now_->Now();
  record.Target.OrderID = wire.OrderID;
  record.Target.OrderNumber = wire.OrderNumber;
  record.Target.Currency = wire.Currency;
  if (record.Kind == kVoidKindTab) record.TabID = facts.TabID;
  // Copied out first, because the record is moved into the map below.
  std::string crid = record.ClientRequestID;
  byVoid_[wire.ID] = crid;
  records_.insert_or_assign(crid, std::move(record));
  return crid;
}

void VoidManager::ApplyWire(const VoidWire& wire, bool listed) {
  const Context ctx = Context::Background();
  const std::string device = deviceID();
  const adoptFacts facts = factsForAdoption(wire);
  VoidRecord applied;
  std::vector<VoidReturn> changed;
  std::string previous;
  {
    std::lock_guard lock(mu_);
    VoidRecord* record = recordForWireLocked(wire);
    if (record == nullptr) {
      // Without the check for an empty device id, it would equal the empty RequestedDevice of a
      // wire that names no device.
      const bool mine = !device.empty() && wire.RequestedDevice == device;
      if (!needsTill(wire) || !(listed || mine)) return;
      record = &records_.find(adoptLocked(wire, facts))->second;
    }
    // A record just adopted has neither wire nor status, so its first wire is taken at any rank.
    if (record->Wire || !record->Status.empty()) {
      const int have = statusRank(record->Status);
      const int got = statusRank(wire.Status);
      // Approved (2) after completed (3) stops here, and so does completed after rejected, both 3.
      // Rejected after rejected goes on, since it may bring a new note.
      if (got < have || (have == kFinalRank && wire.Status != record->Status)) return;
    }
    VoidWire next = wire;
    if (record->Wire) {
      // Has to come before the comparison: a wire that still calls a returned leg required would
      // otherwise look new each time and be saved and announced again.
      keepReturnedLegs(*record->Wire, next);
      if (wireEqual(*record->Wire, next)) return;
    }
    previous = record->Status;
    record->Wire = std::move(next);
    record->VoidID = wire.ID;
    byVoid_[wire.ID] = record->ClientRequestID;
    record->Status = wire.Status;
    // An empty value in the wire leaves what the till already knows in place.
    if (!wire.OrderID.empty()) record->OrderID = wire.OrderID;
    if (!wire.OrderNumber.empty() && record->Kind == kVoidKindOrder) record->OrderNumber = wire.OrderNumber;
    if (record->Phase != kPhaseDismissed) record->Phase = std::string(kPhaseSynced);
    record->Error = wire.Error;
    record->UpdatedAt = now_->Now();
    // Needs the wire and void id set above: it walks the wire's legs and builds references from
    // the void id.
    changed = reconcileReturnsLocked(*record);
    applied = *record;
  }
  // True on the step into completed, not on a later completed wire with a new note, so tracking
  // and tab removal are not repeated.
  const bool justCompleted = applied.Status == kVoidCompleted && previous != kVoidCompleted;

  persist(ctx, applied);
  for (const VoidReturn& ret : changed) {
    // A failed save is logged and the remaining legs are still tried; the record in memory keeps
    // the change.
    if (Status saved = repo_.upsertReturn(ctx, applied.ClientRequestID, ret); !saved) {
      logger_.Warn("save till refund", {{"error", saved.error()}});
    }
  }
  // A void carried out offline was tracked when it was taken.
  if (justCompleted && applied.Kind == kVoidKindOrder && !applied.Offline) trackVoid(applied);
  if (justCompleted && applied.Kind == kVoidKindTab && deps_.Tabs && !applied.TabID.empty()) {
    deps_.Tabs->Remove(applied.TabID);
  }
  if (applied.Kind == kVoidKindOrder) printSlip(ctx, applied.ClientRequestID);
  if (applied.hasUnsyncedReturn()) kick_.Offer();  // the loop confirms the leg soon
  logger_.Info("void updated", {{"void_id", applied.VoidID}, {"status", applied.Status}, {"from", previous}});
  publishChanged(ctx);
}

std::vector<VoidReturn> VoidManager::reconcileReturnsLocked(VoidRecord& record) {
  std::vector<VoidReturn> changed;
  if (!record.Wire) return changed;
  const std::vector<VoidPayment> paid = record.Target.PaidPayments();
  // Holds when an offline void has a return for every paid cash payment. With cash "1" and card
  // "3" paid, a return for "1" is enough.
  const bool allCashBack =
      record.Offline && !record.Returns.empty() && std::all_of(paid.begin(), paid.end(), [&](const VoidPayment& p) {
        return p.Method != kPayCash || record.Returns.contains(p.ID);
      });
  for (const TillRefund& refund : record.Wire->TillRefunds) {
    auto found = record.Returns.find(refund.PaymentID);
    if (found != record.Returns.end()) {
      VoidReturn& ret = found->second;
      if (refund.Returned() && !ret.Synced) {
        ret.Synced = true;
        changed.push_back(ret);
      } else if (refund.Required() && (ret.LocalOnly || ret.Reference.empty())) {
        // The confirmation is now owed to the backend.
        ret.LocalOnly = false;
        ret.Synced = false;
        // Void "vo" and payment "1" give "till-return:vo:1". With a reference set and LocalOnly
        // off, the next wire does not put this leg in changed again.
        ret.Reference = tillReturnReference(record.VoidID, refund.PaymentID);
        changed.push_back(ret);
      }
    } else if (refund.Required() && allCashBack && refund.IsCash()) {
      // A backend cash leg under a payment id of its own.
      VoidReturn ret{.PaymentID = refund.PaymentID,
                     .Method = refund.Method,
                     .Amount = refund.Amount,
                     .Reference = tillReturnReference(record.VoidID, refund.PaymentID),
                     .ConfirmedAt = now_->Now()};
      record.Returns.emplace(refund.PaymentID, ret);
      changed.push_back(std::move(ret));
    }
  }
  return changed;
}

voidFold VoidManager::foldLocked(VoidRecord& keep, VoidRecord dup) {
  voidFold fold;
  // Wire, status and error are taken together, so that they describe the same answer from the
  // backend.
  if ((dup.Wire && !keep.Wire) || statusRank(keep.Status) < statusRank(dup.Status)) {
    keep.Wire = dup.Wire;
    keep.Status = dup.Status;
    keep.Error = dup.Error;
    if (keep.Phase != kPhaseDismissed) keep.Phase = std::string(kPhaseSynced);
  }
  for (const auto& [paymentID, ret] : dup.Returns) {
    // emplace leaves a return that keep already has, so carried lists just the ones that are new
    // to it.
    if (keep.Returns.emplace(paymentID, ret).second) fold.carried.push_back(ret);
  }
  if (dup.SlipPrinted && !keep.SlipPrinted) {
    keep.SlipPrinted = true;
    if (keep.SlipKey.empty()) keep.SlipKey = dup.SlipKey;
  }
  // Comes after the status merge, so Open() judges the merged record; a dismissed copy cannot hide
  // a void that is still open.
  if (dup.Phase == kPhaseDismissed && !keep.Open()) keep.Phase = std::string(kPhaseDismissed);
  if (keep.TabID.empty()) keep.TabID = dup.TabID;
  keep.VoidID = dup.VoidID;
  keep.UpdatedAt = now_->Now();
  records_.erase(dup.ClientRequestID);
  byVoid_[keep.VoidID] = keep.ClientRequestID;
  fold.keep = keep;
  // Moved out last, because the erase above still needs the id.
  fold.dupCRID = std::move(dup.ClientRequestID);
  return fold;
}

// Saves the kept record and the carried legs before removing the duplicate, so an interruption in
// between leaves the duplicate's row in place.
void VoidManager::finishFold(const Context& ctx, const voidFold& fold) {
  persist(ctx, fold.keep);
  for (const VoidReturn& ret : fold.carried) {
    if (Status saved = repo_.upsertReturn(ctx, fold.keep.ClientRequestID, ret); !saved) {
      logger_.Warn("carry till refund to void", {{"error", saved.error()}});
    }
  }
  if (Status removed = repo_.remove(ctx, fold.dupCRID); !removed) {
    logger_.Warn("drop duplicate void", {{"client_request_id", fold.dupCRID}, {"error", removed.error()}});
  }
  logger_.Info("folded duplicate void", {{"void_id", fold.keep.VoidID}, {"into", fold.keep.ClientRequestID}});
  publishChanged(ctx);
}

}  // namespace qb::checkout
