/*
 * Advances next_ from its own value, not from the wake-up time, so late wake-ups do not add up.
 */
#include "internal/clock/pacer.h"

#include <cassert>

namespace qb::clock {

Pacer::Pacer(Clock& clock, Duration period) : clock_(clock), period_(period), next_(clock.SteadyNow() + period) {
  assert(period > Duration::zero());
}

Status Pacer::Wait(const Context& ctx) {
  const SteadyTime now = clock_.SteadyNow();
  // A 10 s period, next_ at 30 s and now at 35 s give 45 s.
  if (next_ <= now) next_ = now + period_;  // the last pass ran past its beginning
  if (auto slept = clock_.SleepUntil(ctx, next_); !slept) return slept;
  next_ += period_;
  return Ok();
}

}  // namespace qb::clock
