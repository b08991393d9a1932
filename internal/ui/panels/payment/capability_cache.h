#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "internal/clock/clock.h"

namespace qb::payment_panel {

// One store's answer to whether it offers scan checkout, remembered for ten
// minutes so that later openings of the wizard ask no more. Safe from any
// thread: the wizard's prefetch writes it while the frame reads it.
class CapabilityCache {
 public:
  static constexpr clock::Duration kFreshFor = std::chrono::minutes(10);

  explicit CapabilityCache(clock::Clock& clock) : clock_(clock) {}

  struct Answer {
    bool enabled = false;
    bool known = false;  // a live answer for the store asked about
  };
  Answer lookup(std::string_view storeID) const;
  void set(std::string_view storeID, bool enabled);

 private:
  clock::Clock& clock_;
  mutable std::mutex mu_;
  std::string storeID_;
  bool enabled_ = false;
  bool set_ = false;
  clock::SteadyTime at_{};
};

}  // namespace qb::payment_panel
