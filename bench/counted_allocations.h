#pragma once

// Every allocation of a benchmark executable that links
// counted_allocations.cpp, counted by its usable size: what a piece of work
// costs in memory at its peak.

#include <atomic>
#include <cstddef>

namespace qb::bench {

struct Allocations {
  std::atomic<std::size_t> live{0};
  std::atomic<std::size_t> peak{0};

  void Add(std::size_t bytes) {
    const std::size_t now = live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
  }
  void Remove(std::size_t bytes) { live.fetch_sub(bytes, std::memory_order_relaxed); }
  // The peak starts again from what is live now.
  void Reset() { peak.store(live.load(std::memory_order_relaxed), std::memory_order_relaxed); }
  // The most allocated above what was live at the last Reset, in MiB.
  double PeakMiBAbove(std::size_t before) const {
    return static_cast<double>(peak.load() - before) / (1u << 20);
  }
};

Allocations& Counted();

}  // namespace qb::bench
