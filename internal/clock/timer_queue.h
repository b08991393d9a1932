#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "internal/clock/clock.h"

namespace qb::clock::detail {

// The pending timers of one clock in deadline order (ties in the order they
// were added) and the callback running now. Both clocks drive it: the real one
// from its timer thread, the fake one from Advance. `mu` guards this queue and
// the owning clock's own state; `cv` is notified on every change so that the
// clock's thread and waiters re-check what they wait for.
class TimerQueue {
 public:
  struct Due {
    SteadyTime deadline;
    std::uint64_t id;
    Callback callback;
  };

  std::mutex mu;
  std::condition_variable cv;

  static Timer Add(const std::shared_ptr<TimerQueue>& queue, SteadyTime deadline, Callback callback);
  // See Timer::Stop and Timer::StopAndWait.
  bool Cancel(const Timer& timer, bool wait_if_running);

  // The rest needs `mu` held.
  std::optional<SteadyTime> NextDeadlineLocked() const;
  std::size_t SizeLocked() const { return timers_.size(); }
  // Takes out the earliest timer due at or before `limit`.
  std::optional<Due> PopDueLocked(SteadyTime limit);
  // Runs a popped timer with `lock` released, then takes the lock again.
  void RunLocked(std::unique_lock<std::mutex>& lock, Due& due);
  // Takes out every pending timer; the caller destroys them without the lock.
  std::map<std::pair<SteadyTime, std::uint64_t>, Callback> TakeAllLocked() { return std::exchange(timers_, {}); }

 private:
  std::map<std::pair<SteadyTime, std::uint64_t>, Callback> timers_;
  std::uint64_t last_id_ = 0;
  std::uint64_t running_id_ = 0;
  std::thread::id running_thread_;
};

}  // namespace qb::clock::detail
