#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/backoff.h"
#include "internal/clock/clock.h"
#include "internal/offline_sync/loop_runner.h"

namespace qb::offline_sync {

// The waits after failures in a row.
inline constexpr clock::Backoff kRetryDelays{.Base = kSyncPeriod, .Cap = std::chrono::minutes(10)};

// When a row whose send failed is tried again: one sync period after its
// first failure, twice as long after each further failure in a row, never
// more than 10 minutes. A pass asked for sooner (the backend reachable
// again, the socket back) passes over the rows still waiting out their
// time, so a flapping link does not send them again and again. Kept in
// memory: after a restart every row is tried at once, which spends no
// attempt on a failure a later try can pass. Not locked: one pass at a time
// uses it.
class RetryBackoff {
 public:
  explicit RetryBackoff(clock::Backoff delays = kRetryDelays) : delays_(delays) {}

  // Whether the row may be tried at `now`.
  bool Due(std::string_view id, clock::SteadyTime now) const;
  // Drops the rows (anything with an ID) not due at `now`, keeping the order.
  template <typename Row>
  void KeepDue(std::vector<Row>& rows, clock::SteadyTime now) const {
    std::erase_if(rows, [&](const Row& row) { return !Due(row.ID, now); });
  }
  // The row failed in the pass that began at `passStart`.
  void Failed(std::string_view id, clock::SteadyTime passStart);
  // The row went through, or is given up: it waits for nothing.
  void Forget(std::string_view id);
  // Staff asked: every row may go at once.
  void Clear() { rows_.clear(); }
  // The first time after `now` at which a waiting row falls due.
  std::optional<clock::SteadyTime> NextDue(clock::SteadyTime now) const;

 private:
  struct Waiting {
    int failures = 0;
    clock::SteadyTime due{};
  };

  const clock::Backoff delays_;
  std::map<std::string, Waiting, std::less<>> rows_;
};

}  // namespace qb::offline_sync
