#pragma once

#include <memory>

#include "internal/clock/clock.h"

namespace qb::clock {

// Ticks every `period` on a clock, keeping its phase: the ticks come at start
// + n × period however late each one is taken up. At most one tick waits to
// be taken; a loop that is busy past further ticks gets one, not a backlog.
//
//   Ticker ticker(clock, 30s);
//   while (ticker.Wait(ctx)) Check(ctx);
class Ticker {
 public:
  // `period` must be positive. The clock must outlive the ticker.
  Ticker(Clock& clock, Duration period);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Takes the next tick, waiting for it when none is waiting; the context's
  // error as soon as it ends (an ended context wins over a waiting tick).
  [[nodiscard]] Status Wait(const Context& ctx);
  // No further ticks; a tick already waiting is dropped.
  void Stop();

 private:
  struct State;
  static void Arm(const std::shared_ptr<State>& state);
  static void Tick(const std::weak_ptr<State>& weak);

  std::shared_ptr<State> state_;
};

}  // namespace qb::clock
