#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_group.h"
#include "internal/clock/wakeup.h"
#include "internal/logging/logger.h"

namespace qb::offline_sync {

// How often each sync loop passes over its table when nothing asks sooner.
inline constexpr std::chrono::minutes kSyncPeriod{2};

// Runs one kind of pass, one at a time, on a task of its own: every `period`
// on the clock (none at start), whenever asked, and at the time a pass asks
// for the next when that comes before the next tick. A request during a pass
// makes one more pass after it, however many came; a tick that falls due
// during a pass is covered by it. Every pass runs under the loop's context, so that Stop
// cancels the one under way and waits for it: no pass outlives its owner.
class LoopRunner {
 public:
  // Returns when it wants the next pass at the latest, or none for the next
  // tick; a time already past counts as none.
  using Pass = std::function<std::optional<clock::SteadyTime>(const Context& ctx)>;

  // The clock must outlive the runner.
  LoopRunner(std::string name, clock::Clock& clock, clock::Duration period, Pass pass, logging::Logger logger);
  // Stop().
  ~LoopRunner();
  LoopRunner(const LoopRunner&) = delete;
  LoopRunner& operator=(const LoopRunner&) = delete;

  // Starts the loop under a child of `ctx`; the first tick is one period
  // from now. Only the first call starts anything.
  void Start(const Context& ctx);
  // Asks for a pass; never blocks. Before Start the request waits for it;
  // after Stop it is dropped.
  void Trigger();
  // Cancels the loop and the pass under way and waits for them to end.
  void Stop();

 private:
  void run(const Context& ctx, clock::SteadyTime next);

  const std::string name_;
  clock::Clock& clock_;
  const clock::Duration period_;
  const Pass pass_;
  const logging::Logger logger_;
  clock::Wakeup wake_;

  std::mutex mu_;  // guards the next two
  bool started_ = false;
  CancelFunc cancel_;
  clock::TaskGroup task_;
};

}  // namespace qb::offline_sync
