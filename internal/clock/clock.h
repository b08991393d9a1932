#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::clock {

using SystemTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;
using Callback = std::move_only_function<void()>;

namespace detail {
class TimerQueue;
}

// Handle of a one-shot timer. Copies refer to the same timer; dropping a
// handle leaves the timer running.
class Timer {
 public:
  // No timer: Stop does nothing.
  Timer() = default;

  // Keeps the callback from running; true when it did, false when the
  // callback has already started (or run), the timer was stopped before, or
  // its clock is gone. Never waits: the callback may still be running on the
  // clock's thread when this returns false.
  bool Stop();

  // Stop, and when the callback is running on another thread, wait for it to
  // return, so that what it uses may be released afterwards. Called from the
  // callback itself it does not wait. Must not be called while holding a lock
  // the callback takes.
  bool StopAndWait();

 private:
  friend class detail::TimerQueue;
  Timer(std::weak_ptr<detail::TimerQueue> queue, SteadyTime deadline, std::uint64_t id)
      : queue_(std::move(queue)), deadline_(deadline), id_(id) {}

  std::weak_ptr<detail::TimerQueue> queue_;
  SteadyTime deadline_{};
  std::uint64_t id_ = 0;
};

// The source of time and timers, injected wherever a test needs to step time.
//
// Timer callbacks run one at a time on the clock's own thread (RealClock) or
// on the thread that advances it (FakeClock); they must return quickly (set a
// flag, notify, hand work to a task pool) because every other timer of the
// clock waits for them. A callback that throws ends the process, as any
// unguarded background task does.
class Clock {
 public:
  virtual ~Clock() = default;

  // Wall time, for time stamps. It may jump when the system time is set.
  virtual SystemTime Now() const = 0;
  // Monotonic time, for intervals, deadlines and timers.
  virtual SteadyTime SteadyNow() const = 0;

  // Blocks until `deadline`; Ok then, or the context's error as soon as it
  // ends (an ended context wins over a passed deadline).
  [[nodiscard]] virtual Status SleepUntil(const Context& ctx, SteadyTime deadline) = 0;
  [[nodiscard]] Status Sleep(const Context& ctx, Duration duration) { return SleepUntil(ctx, SteadyNow() + duration); }

  // Runs `callback` once at `deadline` (a deadline already passed means as
  // soon as possible). Timers due at the same time run in the order they were
  // made.
  virtual Timer AtFunc(SteadyTime deadline, Callback callback) = 0;
  Timer AfterFunc(Duration delay, Callback callback) { return AtFunc(SteadyNow() + delay, std::move(callback)); }
};

// The tick after `next` of a period that keeps its phase: ticks that passed
// before `now` while the caller was late are skipped, not made up.
constexpr SteadyTime NextTick(SteadyTime next, Duration period, SteadyTime now) {
  next += period;
  if (next <= now) next += period * ((now - next) / period + 1);
  return next;
}

}  // namespace qb::clock
