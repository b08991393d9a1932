/*
 * Keeps pending callbacks ordered by deadline and id, for a thread that pops the due ones and runs
 * them with mu released. Timer handles refer to the queue weakly, so stopping one after the queue
 * is gone returns false. One condition variable serves both the timer thread and callers waiting
 * for a callback to end.
 */
#include "internal/clock/timer_queue.h"

namespace qb::clock {

bool Timer::Stop() {
  auto queue = queue_.lock();
  return queue && queue->Cancel(*this, false);
}

bool Timer::StopAndWait() {
  auto queue = queue_.lock();
  return queue && queue->Cancel(*this, true);
}

namespace detail {

namespace {

// A callback that throws has nowhere sensible to report to from here; ending
// the process is what an unguarded background task does too.
void Invoke(Callback& callback) noexcept { callback(); }

}  // namespace

Timer TimerQueue::Add(const std::shared_ptr<TimerQueue>& queue, SteadyTime deadline, Callback callback) {
  std::uint64_t id;
  {
    std::lock_guard lock(queue->mu);
    // The id keeps timers with equal deadlines apart and orders them as they were added.
    id = ++queue->last_id_;
    queue->timers_.emplace(std::pair{deadline, id}, std::move(callback));
  }
  // Wakes all, since a single wake could go to a waiting Cancel and leave the timer thread asleep
  // past an earlier deadline.
  queue->cv.notify_all();
  return Timer(queue, deadline, id);
}

bool TimerQueue::Cancel(const Timer& timer, bool wait_if_running) {
  Callback dropped;  // destroyed after the lock is released: it may own anything
  std::unique_lock lock(mu);
  auto it = timers_.find({timer.deadline_, timer.id_});
  if (it != timers_.end()) {
    dropped = std::move(it->second);
    timers_.erase(it);
    lock.unlock();
    cv.notify_all();
    return true;
  }
  // A callback that stops its own timer must not wait, as it would be waiting for itself to
  // return.
  if (wait_if_running && running_thread_ != std::this_thread::get_id()) {
    cv.wait(lock, [&] { return running_id_ != timer.id_; });
  }
  return false;
}

std::optional<SteadyTime> TimerQueue::NextDeadlineLocked() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

std::optional<TimerQueue::Due> TimerQueue::PopDueLocked(SteadyTime limit) {
  // The limit is inclusive: a timer due at exactly 10 s is popped for a limit of 10 s.
  if (timers_.empty() || timers_.begin()->first.first > limit) return std::nullopt;
  auto node = timers_.extract(timers_.begin());
  return Due{node.key().first, node.key().second, std::move(node.mapped())};
}

void TimerQueue::RunLocked(std::unique_lock<std::mutex>& lock, Due& due) {
  running_id_ = due.id;
  running_thread_ = std::this_thread::get_id();
  lock.unlock();
  Invoke(due.callback);
  // What the callback holds goes while running_id_ is still set, so StopAndWait from another
  // thread returns only after it is destroyed. The lock is free meanwhile, so those destructors
  // may use the queue.
  due.callback = nullptr;
  lock.lock();
  running_id_ = 0;
  running_thread_ = {};
  // Releases a Cancel that waits for this id to change.
  cv.notify_all();
}

}  // namespace detail
}  // namespace qb::clock
