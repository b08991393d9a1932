/*
 * Keeps hand-driven time, timers and a count of sleepers under the timer queue's one mutex, so a
 * waiter sees them change together. Waiters block on the queue's condition variable and recheck
 * their own condition whenever time moves, a sleeper arrives or their context ends.
 */
#include "internal/clock/fake_clock.h"

#include <algorithm>

#include "internal/clock/done_watch.h"
#include "internal/clock/timer_queue.h"

namespace qb::clock {

FakeClock::FakeClock(SystemTime start)
    : queue_(std::make_shared<detail::TimerQueue>()), wall_(start), steady_(SteadyTime{} + std::chrono::hours(1)) {}

FakeClock::~FakeClock() {
  std::unique_lock lock(queue_->mu);
  // Declared outside the unlock, so the dropped callbacks and what they captured are destroyed
  // without the mutex held.
  auto dropped = queue_->TakeAllLocked();
  lock.unlock();
}

SystemTime FakeClock::Now() const {
  std::lock_guard lock(queue_->mu);
  return wall_;
}

SteadyTime FakeClock::SteadyNow() const {
  std::lock_guard lock(queue_->mu);
  return steady_;
}

Status FakeClock::SleepUntil(const Context& ctx, SteadyTime deadline) {
  if (auto err = ctx.Err()) return Fail(*err);
  detail::DoneWatch watch(ctx, queue_);
  {
    std::unique_lock lock(queue_->mu);
    if (steady_ >= deadline) return Ok();
    ++sleepers_;
    // Wakes BlockUntil, as the number of waiters has just grown.
    queue_->cv.notify_all();
    queue_->cv.wait(lock, [&] { return watch.Ended() || steady_ >= deadline; });
    --sleepers_;
    if (!watch.Ended()) return Ok();
  }
  return Fail(*ctx.Err());
}

Timer FakeClock::AtFunc(SteadyTime deadline, Callback callback) {
  return detail::TimerQueue::Add(queue_, deadline, std::move(callback));
}

void FakeClock::Advance(Duration duration) {
  // Held for the whole step, so a second Advance cannot cut in between two callbacks.
  std::lock_guard advancing(advance_mu_);
  std::unique_lock lock(queue_->mu);
  const SteadyTime target = steady_ + std::max(duration, Duration::zero());
  // Takes one timer per round, so one armed by a callback is still found if due by the target.
  while (auto due = queue_->PopDueLocked(target)) {
    MoveToLocked(due->deadline);
    queue_->cv.notify_all();
    queue_->RunLocked(lock, *due);
  }
  MoveToLocked(target);
  queue_->cv.notify_all();
}

void FakeClock::Set(SystemTime now) {
  std::lock_guard lock(queue_->mu);
  wall_ = now;
}

std::size_t FakeClock::Waiters() const {
  std::lock_guard lock(queue_->mu);
  return WaitersLocked();
}

Status FakeClock::BlockUntil(const Context& ctx, std::size_t count) {
  detail::DoneWatch watch(ctx, queue_);
  {
    std::unique_lock lock(queue_->mu);
    queue_->cv.wait(lock, [&] { return WaitersLocked() >= count || watch.Ended(); });
    // A reached count wins over an ended context, the reverse of SleepUntil.
    if (WaitersLocked() >= count) return Ok();
  }
  return Fail(*ctx.Err());
}

std::size_t FakeClock::WaitersLocked() const { return queue_->SizeLocked() + sleepers_; }

void FakeClock::MoveToLocked(SteadyTime when) {
  // A timer armed with a passed deadline must not pull time back.
  if (when <= steady_) return;
  wall_ += std::chrono::duration_cast<SystemTime::duration>(when - steady_);
  steady_ = when;
}

}  // namespace qb::clock
