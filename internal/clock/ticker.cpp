/*
 * Each timer callback records a tick and arms the timer for the next one; Wait takes the recorded
 * tick. Both sides meet in a State guarded by mu. Since ticked is a flag and not a count, ticks
 * that nobody takes merge into one.
 */
#include "internal/clock/ticker.h"

#include <cassert>
#include <condition_variable>
#include <mutex>

#include "internal/clock/done_watch.h"

namespace qb::clock {

struct Ticker::State {
  State(Clock& clock, Duration period) : clock(clock), period(period) {}

  Clock& clock;
  const Duration period;
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu.
  SteadyTime next{};
  Timer timer;
  bool ticked = false;
  bool stopped = false;
};

void Ticker::Tick(const std::weak_ptr<State>& weak) {
  auto state = weak.lock();
  if (!state) return;
  {
    std::lock_guard lock(state->mu);
    // A callback already under way when Stop ran can still get here; arming again would bring the
    // ticker back to life.
    if (state->stopped) return;
    state->ticked = true;
    state->next = NextTick(state->next, state->period, state->clock.SteadyNow());
    // Armed under the same lock that Stop takes, so Stop sees either the new timer or prevents it.
    Arm(state);
  }
  state->cv.notify_all();
}

// With state->mu held.
void Ticker::Arm(const std::shared_ptr<State>& state) {
  // Held weakly, so a pending callback does not keep the state alive; one that fires after the
  // ticker is gone finds nothing and returns.
  state->timer = state->clock.AtFunc(state->next, [weak = std::weak_ptr(state)] { Tick(weak); });
}

Ticker::Ticker(Clock& clock, Duration period) : state_(std::make_shared<State>(clock, period)) {
  assert(period > Duration::zero());
  // The timer may fire before Arm has stored its handle; Tick then waits here for the lock.
  std::lock_guard lock(state_->mu);
  state_->next = clock.SteadyNow() + period;
  Arm(state_);
}

Ticker::~Ticker() { Stop(); }

Status Ticker::Wait(const Context& ctx) {
  if (auto err = ctx.Err()) return Fail(*err);
  detail::DoneWatch watch(ctx, state_);
  {
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return watch.Ended() || state_->ticked; });
    // When the context ended, ticked is left as it is, so a later Wait with a live context still
    // gets the tick.
    if (!watch.Ended()) {
      state_->ticked = false;
      return Ok();
    }
  }
  return Fail(*ctx.Err());
}

void Ticker::Stop() {
  Timer timer;
  {
    std::lock_guard lock(state_->mu);
    state_->stopped = true;
    state_->ticked = false;
    timer = state_->timer;
  }
  // Does not wait for a running callback; that one finds stopped set, or has already finished its
  // locked part.
  timer.Stop();
}

}  // namespace qb::clock
