/*
 * Runs timer callbacks on one thread that sleeps until the earliest deadline in a shared queue.
 * AtFunc adds to that queue, whose notification makes Run look again; the destructor sets
 * stopping_, joins the thread and then drops what is left. Sleeps wait on the context and do not
 * use the queue.
 */
#include "internal/clock/real_clock.h"

#include "internal/clock/timer_queue.h"

namespace qb::clock {

RealClock::RealClock() : queue_(std::make_shared<detail::TimerQueue>()), thread_([this] { Run(); }) {}

RealClock::~RealClock() {
  {
    std::lock_guard lock(queue_->mu);
    stopping_ = true;
  }
  queue_->cv.notify_all();
  thread_.join();
  std::unique_lock lock(queue_->mu);
  // Taken under the lock but destroyed after it, since what a callback holds may reach for the
  // queue as it goes.
  auto dropped = queue_->TakeAllLocked();
  lock.unlock();
}

SystemTime RealClock::Now() const { return std::chrono::system_clock::now(); }

SteadyTime RealClock::SteadyNow() const { return std::chrono::steady_clock::now(); }

Status RealClock::SleepUntil(const Context& ctx, SteadyTime deadline) {
  if (ctx.WaitUntil(deadline)) return Fail(*ctx.Err());
  return Ok();
}

Timer RealClock::AtFunc(SteadyTime deadline, Callback callback) {
  return detail::TimerQueue::Add(queue_, deadline, std::move(callback));
}

void RealClock::Run() {
  std::unique_lock lock(queue_->mu);
  while (!stopping_) {
    // Read again after every wake, as a timer may have been added or cancelled meanwhile.
    auto next = queue_->NextDeadlineLocked();
    if (!next) {
      queue_->cv.wait(lock);
    } else if (std::chrono::steady_clock::now() < *next) {
      queue_->cv.wait_until(lock, *next);
    } else if (auto due = queue_->PopDueLocked(*next)) {
      queue_->RunLocked(lock, *due);
    }
  }
}

}  // namespace qb::clock
