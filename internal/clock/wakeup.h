#pragma once

#include <memory>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"

namespace qb::clock {

// A queue of capacity 1 that carries no value: a request for a loop to run
// again. Offers never block, so a burst of requests made while the loop is
// busy collapses into one further run. The loop waits for a request or its
// own deadline, whichever comes first.
//
//   SteadyTime next = clock.SteadyNow() + 45s;
//   while (wake.WaitTick(ctx, clock, next, 45s)) Refresh(ctx);
class Wakeup {
 public:
  enum class Woke { kRequest, kDeadline };

  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Leaves a request unless one is waiting already; false when dropped.
  bool Offer();
  // Takes a waiting request, or waits for one; the context's error as soon
  // as it ends. For loops that have nothing to do until asked.
  [[nodiscard]] Status Wait(const Context& ctx);
  // Takes a waiting request, or waits for one or for `deadline` on `clock`
  // (a request wins over a passed deadline); the context's error as soon as
  // it ends.
  [[nodiscard]] Result<Woke> WaitUntil(const Context& ctx, Clock& clock, SteadyTime deadline);
  // The same with a tick every `period` in place of the deadline: `next` is
  // the coming tick and moves on when it is taken, keeping its phase (ticks
  // missed meanwhile count as one). Requests do not move it.
  [[nodiscard]] Result<Woke> WaitTick(const Context& ctx, Clock& clock, SteadyTime& next, Duration period);

 private:
  struct State;
  // Waits for a request, the context's end or, with a clock, the deadline.
  [[nodiscard]] Result<Woke> Await(const Context& ctx, Clock* clock, SteadyTime deadline);

  std::shared_ptr<State> state_;
};

}  // namespace qb::clock
