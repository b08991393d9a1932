#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "internal/clock/clock.h"

namespace qb::clock {

// A clock for tests: time stands still until the test moves it. Advance runs
// the timers that come due, one after another in deadline order, on the
// calling thread, and wakes the sleepers whose time has come. BlockUntil lets
// a test wait until a loop on another thread has armed its timer or gone to
// sleep, so that the next Advance is sure to reach it.
class FakeClock final : public Clock {
 public:
  // 2025-01-01T00:00:00Z; any fixed moment keeps tests independent of the machine.
  static constexpr SystemTime kDefaultStart{std::chrono::sys_days{std::chrono::year{2025} / 1 / 1}};

  // Wall time starts at `start`; steady time at an arbitrary non-zero point,
  // so that code which takes a zero time as "unset" is not misled.
  explicit FakeClock(SystemTime start = kDefaultStart);
  // Pending timers are dropped without running. Sleepers must be gone.
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  SystemTime Now() const override;
  SteadyTime SteadyNow() const override;
  [[nodiscard]] Status SleepUntil(const Context& ctx, SteadyTime deadline) override;
  // A timer whose deadline has passed already runs at the next Advance (even
  // Advance(0)), never inside this call: the caller may hold locks its
  // callback takes.
  Timer AtFunc(SteadyTime deadline, Callback callback) override;

  // Moves both times forward by `duration` (a negative one counts as zero).
  // Each due timer runs with the clock set to its own deadline, so a callback
  // that arms a further timer within the step sees it run in the same call.
  // Advances are serialised; a timer callback must not advance the clock.
  void Advance(Duration duration);
  // Sets the wall time only, as an adjustment of the system time does; steady
  // time, timers and sleepers are not affected.
  void Set(SystemTime now);

  // Timers pending plus callers blocked in Sleep/SleepUntil.
  std::size_t Waiters() const;
  // Blocks until Waiters() is at least `count`; the context's error when it
  // ends first.
  [[nodiscard]] Status BlockUntil(const Context& ctx, std::size_t count);

 private:
  std::size_t WaitersLocked() const;
  void MoveToLocked(SteadyTime when);

  std::shared_ptr<detail::TimerQueue> queue_;
  std::mutex advance_mu_;
  // Guarded by queue_->mu.
  SystemTime wall_;
  SteadyTime steady_;
  std::size_t sleepers_ = 0;
};

}  // namespace qb::clock
