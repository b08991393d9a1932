/*
 * Keeps one timed answer under a lock, so setting another store's replaces it.
 */
#include "internal/ui/panels/payment/capability_cache.h"

namespace qb::payment_panel {

CapabilityCache::Answer CapabilityCache::lookup(std::string_view storeID) const {
  std::lock_guard lock(mu_);
  // An answer exactly ten minutes old is still live.
  const bool live = set_ && storeID == storeID_ && clock_.SteadyNow() - at_ <= kFreshFor;
  // A stale yes comes back as not enabled; known tells it from a real no.
  return {.enabled = live && enabled_, .known = live};
}

void CapabilityCache::set(std::string_view storeID, bool enabled) {
  std::lock_guard lock(mu_);
  storeID_ = std::string(storeID);
  enabled_ = enabled;
  set_ = true;
  at_ = clock_.SteadyNow();
}

}  // namespace qb::payment_panel
