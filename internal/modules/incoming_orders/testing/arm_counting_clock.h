#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "internal/clock/fake_clock.h"

namespace qb::incoming_orders::testing {

// A FakeClock that counts the timers armed on it, so that a test knows a
// loop has gone back to waiting before it moves the time.
class ArmCountingClock final : public clock::Clock {
 public:
  clock::SystemTime Now() const override { return fake.Now(); }
  clock::SteadyTime SteadyNow() const override { return fake.SteadyNow(); }
  Status SleepUntil(const Context& ctx, clock::SteadyTime deadline) override { return fake.SleepUntil(ctx, deadline); }
  clock::Timer AtFunc(clock::SteadyTime deadline, clock::Callback callback) override {
    clock::Timer timer = fake.AtFunc(deadline, std::move(callback));
    {
      std::lock_guard lock(mu_);
      ++armed_;
    }
    cv_.notify_all();
    return timer;
  }

  // Blocks until `count` timers have been armed in all; false after 10 s.
  bool WaitArmed(std::size_t count) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return armed_ >= count; });
  }
  std::size_t Armed() const {
    std::lock_guard lock(mu_);
    return armed_;
  }

  clock::FakeClock fake;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::size_t armed_ = 0;
};

}  // namespace qb::incoming_orders::testing
