#pragma once

#include "internal/clock/clock.h"

namespace qb::clock {

// Paces the passes of one loop: a pass begins every `period`, keeping its
// phase while each pass ends within its period; a pass that runs past the
// next beginning starts the period afresh from its own end, so a slow pass is
// never followed at once by another (what a Ticker's waiting tick gives).
//
//   Pacer pacer(clock, 20s);
//   while (pacer.Wait(ctx)) Pass(ctx);
//
// For the one task that runs the loop.
class Pacer {
 public:
  // The first Wait ends a period from now. `period` must be positive; the
  // clock must outlive the pacer.
  Pacer(Clock& clock, Duration period);

  // Waits for the next beginning; the context's error as soon as it ends.
  [[nodiscard]] Status Wait(const Context& ctx);

 private:
  Clock& clock_;
  const Duration period_;
  SteadyTime next_;
};

}  // namespace qb::clock
