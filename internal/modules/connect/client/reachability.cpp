/*
 * Remembers the last outcome of reaching the backend and when it came, and answers from that while
 * it is fresh. Observe writes under the exclusive lock and the two questions read under the shared
 * one. With no fresh outcome the backend counts as online.
 */
#include "internal/modules/connect/client/reachability.h"

#include <chrono>

namespace qb::connect {
namespace {

constexpr auto kFreshFor = std::chrono::seconds(90);

}  // namespace

Reachability::Reachability(std::shared_ptr<events::Bus> bus, std::optional<logging::Logger> logger,
                           std::shared_ptr<clock::Clock> clock)
    : bus_(std::move(bus)), logger_(std::move(logger)), clock_(std::move(clock)) {}

void Reachability::Observe(bool reachable) {
  bool had_observation = false;
  bool previous = false;
  {
    // The old state is copied out so that logging and publishing run without the lock.
    std::unique_lock lock(mu_);
    had_observation = observed_;
    previous = reachable_;
    observed_ = true;
    reachable_ = reachable;
    lastObserve_ = clock_->SteadyNow();
  }
  // The time was already renewed above, so repeated equal outcomes keep the state fresh without a
  // notice.
  if (had_observation && previous == reachable) return;
  if (logger_) logger_->Info("backend reachability changed", {{"reachable", reachable}});
  if (bus_) {
    // A full bus drops the notice; Online() still answers.
    (void)bus_->Publish(Context::Background(),
                        {kReachabilityChangedTopic, std::string(reachable ? "reachable" : "unreachable")});
  }
}

// The caller holds mu_. An outcome exactly 90 s old still counts.
bool Reachability::FreshLocked() const { return observed_ && clock_->SteadyNow() - lastObserve_ <= kFreshFor; }

bool Reachability::Online() const {
  std::shared_lock lock(mu_);
  return FreshLocked() ? reachable_ : true;
}

bool Reachability::DefinitelyOffline() const {
  std::shared_lock lock(mu_);
  return FreshLocked() && !reachable_;
}

std::shared_ptr<Reachability> NewReachability(std::shared_ptr<events::Bus> bus, std::optional<logging::Logger> logger,
                                              std::shared_ptr<clock::Clock> clock) {
  return std::make_shared<Reachability>(std::move(bus), std::move(logger), std::move(clock));
}

}  // namespace qb::connect
