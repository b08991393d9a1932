#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"

namespace qb::incoming {

// One read of the action journal: the staff member's unconfirmed actions at
// the store, or why they could not be read.
struct journalLoad {
  int gen = 0;  // the read's generation; only the latest is applied
  std::string actor;
  std::string store;
  std::vector<incoming_orders::ScheduledRequest> reqs;
  std::optional<Error> err;
};

// Where a journal read hands its result to the frame. A read overtaken by a
// newer one never replaces it. Any thread.
class journalSlot {
 public:
  // Keeps `load` unless the one held is of a newer generation.
  void put(journalLoad load) {
    std::lock_guard lock(mu_);
    if (got_ && got_->gen > load.gen) return;
    got_ = std::move(load);
  }
  // The load held, emptying the slot; none when empty.
  std::optional<journalLoad> take() {
    std::lock_guard lock(mu_);
    return std::exchange(got_, std::nullopt);
  }

 private:
  std::mutex mu_;
  std::optional<journalLoad> got_;  // guarded by mu_
};

}  // namespace qb::incoming
