/*
 * Blocks loops on a condition variable until the paired check passes or the context ends.
 */
#include "internal/modules/incoming_orders/polling/pairing_gate.h"

#include "internal/clock/done_watch.h"

namespace qb::incoming_orders {

pairingGate::pairingGate(std::function<bool(const Context&)> paired) : paired_(std::move(paired)) {}

bool pairingGate::WaitPaired(const Context& ctx) {
  clock::detail::DoneWatch watch(ctx, state_);
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(state_->mu);
      // Noted before paired_ is asked without the lock, so a Recheck that lands meanwhile changes
      // the count and the wait below returns at once.
      seen = state_->rechecks;
    }
    if (watch.Ended()) return false;
    if (paired_(ctx)) return true;
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return watch.Ended() || state_->rechecks != seen; });
  }
}

void pairingGate::Recheck() {
  {
    std::lock_guard lock(state_->mu);
    ++state_->rechecks;
  }
  state_->cv.notify_all();
}

}  // namespace qb::incoming_orders
