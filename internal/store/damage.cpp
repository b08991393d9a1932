/*
 * Keeps the first damage recorded and tells each listener of it once. Record, OnFound and Remove
 * take calling_ first, so a listener is either stored before the damage is recorded or called on
 * the spot, and none falls between. mu_ is let go before listeners run, so a listener may call
 * Found.
 */
#include "internal/store/damage.h"

#include <algorithm>
#include <utility>

namespace qb::store {

std::optional<Damage> DamageReport::Found() const {
  std::lock_guard lock(mu_);
  return found_;
}

std::function<void()> DamageReport::OnFound(std::function<void(const Damage&)> listener) const {
  std::lock_guard calling(calling_);
  std::optional<Damage> found;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mu_);
    found = found_;
    id = next_id_++;
    if (!found) listeners_.push_back({id, listener});
  }
  if (found) listener(*found);
  // Weak, so that a remover kept longer than the report does nothing.
  return [weak = weak_from_this(), id] {
    if (const std::shared_ptr<const DamageReport> report = weak.lock()) report->Remove(id);
  };
}

void DamageReport::Remove(std::uint64_t id) const {
  std::lock_guard calling(calling_);
  std::lock_guard lock(mu_);
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

bool DamageReport::Record(Damage damage) {
  std::lock_guard calling(calling_);
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mu_);
    if (found_) return false;
    found_ = damage;
    // Emptied because only one finding is ever announced.
    listeners = std::exchange(listeners_, {});
  }
  for (const Listener& listener : listeners) listener.call(damage);
  return true;
}

}  // namespace qb::store
