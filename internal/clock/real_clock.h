#pragma once

#include <memory>
#include <thread>

#include "internal/clock/clock.h"

namespace qb::clock {

// The system's clocks, with one timer thread that runs every timer callback
// of this clock in deadline order. Build one for the program and pass it down.
class RealClock final : public Clock {
 public:
  RealClock();
  // Drops the timers still pending (their callbacks are destroyed without
  // running), waits for a callback that is running and joins the thread. Must
  // not happen from a timer callback.
  ~RealClock() override;
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;

  SystemTime Now() const override;
  SteadyTime SteadyNow() const override;
  [[nodiscard]] Status SleepUntil(const Context& ctx, SteadyTime deadline) override;
  Timer AtFunc(SteadyTime deadline, Callback callback) override;

 private:
  void Run();

  std::shared_ptr<detail::TimerQueue> queue_;
  bool stopping_ = false;  // guarded by queue_->mu
  std::jthread thread_;
};

}  // namespace qb::clock
