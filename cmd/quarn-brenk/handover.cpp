/*
 * Guards one instance's lock and listener with a mutex, and keeps the command handlers so that
 * listening can start again. A relaunch calls ReleaseAll, then Restore if the start failed.
 * CloseListener and ReleaseLock set on_the_way_out_, which is not cleared again and turns a later
 * Restore into a no-op.
 */
#include "cmd/quarn-brenk/handover.h"

#include <utility>

#include "internal/logging/logger.h"

namespace qb::cli {

Status Handover::Listen(singleinstance::CommandHandlers handlers) {
  std::lock_guard lock(mu_);
  auto listening = instance_.ListenForCommands(handlers);
  // Returns before the members are touched, so a failed call leaves the earlier state as it was.
  if (!listening) return Fail(listening.error());
  handlers_ = std::move(handlers);
  close_listener_ = std::move(*listening);
  return Ok();
}

singleinstance::CloseFunc Handover::TakeListener(bool for_good) {
  std::lock_guard lock(mu_);
  if (for_good) {
    on_the_way_out_ = true;
    handlers_.reset();
  }
  // Leaves null behind, so of two callers only one gets the function and the listener is closed
  // once.
  return std::exchange(close_listener_, nullptr);
}

void Handover::CloseListener() {
  if (auto close = TakeListener(true)) close();
}

Status Handover::ReleaseLock() {
  std::lock_guard lock(mu_);
  on_the_way_out_ = true;
  return instance_.Release();
}

void Handover::ReleaseAll() {
  // Passing false keeps handlers_, which Restore needs to listen again.
  if (auto close = TakeListener(false)) close();
  std::lock_guard lock(mu_);
  // Release logs its own failures; there is no one else to tell here.
  (void)instance_.Release();
}

void Handover::Restore() {
  std::lock_guard lock(mu_);
  if (on_the_way_out_) return;
  // The process-wide logger of the moment, as crash reporting wraps it.
  logging::Logger log = logging::Default();
  log.Info("relaunch failed, taking back the single-instance lock and the activation listener");
  if (auto taken = instance_.Reacquire(); !taken) {
    log.Error("relaunch failed and the single-instance lock could not be taken back", {{"error", taken.error()}});
    return;
  }
  if (handlers_) {
    auto listening = instance_.ListenForCommands(*handlers_);
    if (listening) {
      close_listener_ = std::move(*listening);
    } else {
      log.Warn("could not start activation listener", {{"error", listening.error()}});
      // Listening is given up here, while the lock just taken back is kept.
      handlers_.reset();
    }
  }
}

}  // namespace qb::cli
