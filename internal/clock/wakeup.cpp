/*
 * Lets threads ask a loop to run again through a flag and a condition variable in a shared state.
 * Offer sets the flag, and every wait goes through Await, which takes a request by clearing it.
 * Await checks for an ended context, then a waiting request, then a passed deadline, and only
 * after that arms a timer and blocks.
 */
#include "internal/clock/wakeup.h"

#include <condition_variable>
#include <mutex>

#include "internal/clock/done_watch.h"

namespace qb::clock {

struct Wakeup::State {
  std::mutex mu;
  std::condition_variable cv;
  bool requested = false;  // guarded by mu
};

Wakeup::Wakeup() : state_(std::make_shared<State>()) {}
Wakeup::~Wakeup() = default;

bool Wakeup::Offer() {
  {
    std::lock_guard lock(state_->mu);
    if (state_->requested) return false;
    state_->requested = true;
  }
  state_->cv.notify_all();
  return true;
}

Status Wakeup::Wait(const Context& ctx) {
  if (auto woke = Await(ctx, nullptr, {}); !woke) return Fail(woke.error());
  return Ok();
}

Result<Wakeup::Woke> Wakeup::WaitUntil(const Context& ctx, Clock& clock, SteadyTime deadline) {
  return Await(ctx, &clock, deadline);
}

Result<Wakeup::Woke> Wakeup::Await(const Context& ctx, Clock* clock, SteadyTime deadline) {
  if (auto err = ctx.Err()) return Fail(*err);
  {
    std::lock_guard lock(state_->mu);
    if (state_->requested) {
      state_->requested = false;
      return Woke::kRequest;
    }
  }
  if (clock != nullptr && clock->SteadyNow() >= deadline) return Woke::kDeadline;

  // The flag outlives this call: the timer may fire after it returned.
  auto due = std::make_shared<bool>(false);
  Timer timer;
  if (clock != nullptr) {
    // The callback holds the state weakly, so a timer that fires after the state is gone finds
    // nothing to lock and returns.
    timer = clock->AtFunc(deadline, [weak = std::weak_ptr(state_), due] {
      auto state = weak.lock();
      if (!state) return;
      {
        // Setting the flag under the mutex keeps the waiter from missing it between its check of
        // the condition and its sleep.
        std::lock_guard lock(state->mu);
        *due = true;
      }
      state->cv.notify_all();
    });
  }
  detail::DoneWatch watch(ctx, state_);
  bool ended = false;
  bool requested = false;
  {
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return watch.Ended() || state_->requested || *due; });
    ended = watch.Ended();
    // A request that arrives together with the context's end stays set for the next wait.
    requested = !ended && state_->requested;
    if (requested) state_->requested = false;
  }
  timer.Stop();
  if (ended) return Fail(*ctx.Err());
  return requested ? Woke::kRequest : Woke::kDeadline;
}

Result<Wakeup::Woke> Wakeup::WaitTick(const Context& ctx, Clock& clock, SteadyTime& next, Duration period) {
  Result<Woke> woke = WaitUntil(ctx, clock, next);
  if (woke && *woke == Woke::kDeadline) next = NextTick(next, period, clock.SteadyNow());
  return woke;
}

}  // namespace qb::clock
