#pragma once

#include <benchmark/benchmark.h>

#include "internal/ui/toolkit/testing/headless.h"

namespace qb::bench {

// Frames of `layout` drawn by the headless driver, timed once the first
// `warmup` frames have baked the fonts; a frame that fails ends the run
// with its error.
inline void TimeFrames(benchmark::State& state, toolkit::testing::Headless& driver, const toolkit::FrameLayout& layout,
                       int warmup = 2) {
  for (int i = 0; i < warmup; ++i) (void)driver.Frame(layout);
  for (auto _ : state) {
    auto drawn = driver.Frame(layout);
    if (!drawn) state.SkipWithError(drawn.error().Message().c_str());
  }
}

}  // namespace qb::bench
