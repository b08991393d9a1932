/*
 * Looks up voids among the records in memory, without touching the store. The public methods take
 * mu_ themselves, and the two Locked helpers return pointers into records_ that hold only while
 * the caller keeps that lock. A dismissed void still counts for its sale but no longer for its
 * tab.
 */
#include <algorithm>

#include "internal/modules/checkout/voids/requests/void_manager.h"

// What the screens ask of the void manager. Every answer is a copy.
namespace qb::checkout {

std::vector<VoidRecord> VoidManager::Records() const {
  // The store id comes from a callback, so it is read before mu_ is taken.
  const std::string store = storeID();
  const VoidActor who = actor();
  std::vector<VoidRecord> listed;
  {
    std::lock_guard lock(mu_);
    std::vector<const VoidRecord*> shown;
    shown.reserve(records_.size());
    for (const auto& [crid, record] : records_) {
      if (record.Phase == kPhaseDismissed) continue;
      // With no store selected, the records of all stores pass.
      if (!store.empty() && !record.StoreID.empty() && record.StoreID != store) continue;
      shown.push_back(&record);
    }
    // Sorting the pointers spares moving whole records.
    std::sort(shown.begin(), shown.end(),
              [](const VoidRecord* a, const VoidRecord* b) { return a->CreatedAt > b->CreatedAt; });
    listed.reserve(shown.size());
    for (const VoidRecord* record : shown) listed.push_back(*record);
  }
  for (VoidRecord& record : listed) {
    // Held depends on who is signed in now, so it is worked out on the copies and the live records
    // stay untouched.
    record.Held = (record.Phase == kPhaseSending || record.Phase == kPhaseQueuedRequest) && !record.isRequester(who);
  }
  return listed;
}

std::optional<VoidRecord> VoidManager::Record(std::string_view client_request_id) const {
  std::lock_guard lock(mu_);
  auto it = records_.find(client_request_id);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

// One matching key is enough, and an empty key matches nothing, so two sales without an order
// number are not taken for the same one. The id and number are also compared with those in the
// target, which covers a record whose own fields are still empty.
const VoidRecord* VoidManager::latestVoidLocked(std::string_view order_id, std::string_view order_number,
                                                std::string_view offline_key) const {
  const auto matches = [&](const VoidRecord& record) {
    if (!order_id.empty() && (order_id == record.OrderID || order_id == record.Target.OrderID)) return true;
    if (!order_number.empty() && (order_number == record.OrderNumber || order_number == record.Target.OrderNumber)) {
      return true;
    }
    return !offline_key.empty() && offline_key == record.OfflineKey;
  };
  const VoidRecord* latest = nullptr;
  for (const auto& [crid, record] : records_) {
    if (record.Kind != kVoidKindOrder || !matches(record)) continue;
    // On equal times the record met first stays, which is the one with the lower client request
    // id.
    if (latest == nullptr || record.CreatedAt > latest->CreatedAt) latest = &record;
  }
  return latest;
}

std::optional<VoidRecord> VoidManager::ForOrder(std::string_view order_id, std::string_view order_number) const {
  std::lock_guard lock(mu_);
  // The empty offline key switches that comparison off.
  const VoidRecord* latest = latestVoidLocked(order_id, order_number, "");
  if (latest == nullptr) return std::nullopt;
  return *latest;
}

// Only the latest void decides: after a rejected one the sale may be voided again, while one
// completed and then dismissed still blocks it. A sale without a void is free.
bool VoidManager::CanVoid(std::string_view order_id, std::string_view order_number,
                          std::string_view offline_key) const {
  std::lock_guard lock(mu_);
  const VoidRecord* latest = latestVoidLocked(order_id, order_number, offline_key);
  return latest == nullptr || !latest->blocksNewVoid();
}

const VoidRecord* VoidManager::tabVoidLocked(std::string_view tab_id) const {
  const VoidRecord* newest = nullptr;
  for (const auto& [crid, record] : records_) {
    // Skipping dismissed records here lets TabVoid and TabPending fall back to an older void of
    // the tab, if there is one.
    if (record.Kind != kVoidKindTab || record.TabID != tab_id || record.Phase == kPhaseDismissed) continue;
    if (newest == nullptr || record.CreatedAt > newest->CreatedAt) newest = &record;
  }
  return newest;
}

std::optional<VoidRecord> VoidManager::TabVoid(std::string_view tab_id) const {
  std::lock_guard lock(mu_);
  const VoidRecord* newest = tabVoidLocked(tab_id);
  if (newest == nullptr) return std::nullopt;
  return *newest;
}

bool VoidManager::TabPending(std::string_view tab_id) const {
  std::lock_guard lock(mu_);
  const VoidRecord* newest = tabVoidLocked(tab_id);
  return newest != nullptr && newest->TabPending();
}

bool VoidManager::HasOpen() const {
  std::lock_guard lock(mu_);
  // Looks across all stores, not just the selected one.
  return std::any_of(records_.begin(), records_.end(), [](const auto& entry) { return entry.second.Open(); });
}

}  // namespace qb::checkout
