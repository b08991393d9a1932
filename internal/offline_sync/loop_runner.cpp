/*
 * Runs passes on one background task that sleeps until a tick, a time asked for or a request.
 * Start and Stop share a flag and a cancel function under mu_; once either has run, a later Start
 * does nothing. Cancelling the context ends the wait, and with it the loop.
 */
#include "internal/offline_sync/loop_runner.h"

#include <utility>

#include "internal/modules/telemetry/safe_go.h"

namespace qb::offline_sync {

LoopRunner::LoopRunner(std::string name, clock::Clock& clock, clock::Duration period, Pass pass,
                       logging::Logger logger)
    : name_(std::move(name)), clock_(clock), period_(period), pass_(std::move(pass)), logger_(std::move(logger)) {}

LoopRunner::~LoopRunner() { Stop(); }

void LoopRunner::Start(const Context& ctx) {
  std::lock_guard lock(mu_);
  if (started_) return;
  started_ = true;
  auto [loop_ctx, cancel] = WithCancel(ctx);
  cancel_ = std::move(cancel);
  const clock::SteadyTime first_tick = clock_.SteadyNow() + period_;
  if (Status started = telemetry::SafeGo(task_, logger_, name_,
                                         [this, loop_ctx = loop_ctx, first_tick] { run(loop_ctx, first_tick); });
      !started) {
    logger_.Error("sync loop not started", {{"loop", name_}, {"error", started.error()}});
  }
}

void LoopRunner::Trigger() { wake_.Offer(); }

void LoopRunner::Stop() {
  CancelFunc cancel;
  {
    std::lock_guard lock(mu_);
    started_ = true;  // a later Start starts nothing
    // Moved out so that a second Stop finds nothing to cancel, and so that the cancel runs without
    // mu_ held.
    cancel = std::exchange(cancel_, nullptr);
  }
  if (cancel) cancel();
  task_.Close();
}

void LoopRunner::run(const Context& ctx, clock::SteadyTime next) {
  std::optional<clock::SteadyTime> asked;
  for (;;) {
    // An earlier time asked for leaves the ticks' phase alone.
    const bool early = asked && *asked < next;
    if (!(early ? wake_.WaitUntil(ctx, clock_, *asked) : wake_.WaitTick(ctx, clock_, next, period_))) return;
    asked = pass_(ctx);
    // The pass covers a tick that fell due while it ran.
    const clock::SteadyTime now = clock_.SteadyNow();
    // With ticks at 2, 4 and 6 min, a pass that runs from 2 to 5 leaves 6 as the next.
    if (next <= now) next = clock::NextTick(next, period_, now);
    if (asked && *asked <= now) asked.reset();
  }
}

}  // namespace qb::offline_sync
