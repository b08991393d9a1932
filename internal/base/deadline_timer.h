#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace qb::detail {

// The one thread that ends contexts at their deadlines, so that a context
// with a deadline costs a map entry rather than a thread of its own. The
// thread starts with the first deadline and lives as long as the process.
class DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;

  struct Handle {
    Clock::time_point when{};
    std::uint64_t id = 0;
  };

  static DeadlineTimer& Shared();

  // Calls `expire` on the timer's thread once `when` has passed, unless
  // removed first. `expire` must return quickly: every other deadline waits.
  Handle Add(Clock::time_point when, std::function<void()> expire);
  // Nothing when it has run or is running already.
  void Remove(const Handle& handle);

  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

 private:
  DeadlineTimer();
  void Run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> pending_;  // guarded by mu_
  std::uint64_t last_id_ = 0;                                                              // guarded by mu_
};

}  // namespace qb::detail
