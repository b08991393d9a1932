#pragma once

#include <algorithm>

#include "internal/clock/clock.h"

namespace qb::clock {

// Capped doubling: the wait after the n-th failure in a row is Base doubled
// n - 1 times (at most MaxDoublings times), never more than Cap.
struct Backoff {
  Duration Base{};
  Duration Cap{};
  int MaxDoublings = 30;

  constexpr Duration After(int failures) const {
    const int doublings = std::clamp(failures - 1, 0, std::clamp(MaxDoublings, 0, 30));
    // Doubling by steps stops at the cap, so a long run of failures never overflows.
    Duration wait = Base;
    for (int i = 0; i < doublings && wait < Cap; ++i) wait *= 2;
    return std::min(wait, Cap);
  }
};

}  // namespace qb::clock
