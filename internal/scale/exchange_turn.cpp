#include "internal/scale/exchange_turn.h"

#include <optional>

namespace qb::scale {

void ExchangeTurn::lock() {
  std::unique_lock lock(mu_);
  free_.wait(lock, [this] { return !taken_; });
  taken_ = true;
}

bool ExchangeTurn::lock(const Context& ctx) {
  // The context's end wakes the wait. The context is never asked under the
  // lock: asking may end it there, and run this callback, which takes it.
  bool ended = false;  // guarded by mu_
  Context::Registration woken = ctx.OnDone([this, &ended] {
    std::lock_guard lock(mu_);
    ended = true;
    free_.notify_all();
  });
  const std::optional<Context::Clock::time_point> deadline = ctx.Deadline();
  std::unique_lock lock(mu_);
  auto ready = [&] { return !taken_ || ended; };
  if (deadline) {
    if (!free_.wait_until(lock, *deadline, ready)) return false;
  } else {
    free_.wait(lock, ready);
  }
  if (ended) return false;
  taken_ = true;
  return true;
}

void ExchangeTurn::unlock() {
  {
    std::lock_guard lock(mu_);
    taken_ = false;
  }
  free_.notify_all();
}

}  // namespace qb::scale
