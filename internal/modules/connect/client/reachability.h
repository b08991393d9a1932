#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"

namespace qb::connect {

inline constexpr const char* kReachabilityChangedTopic = "connect.reachability.changed";

// Whether the backend can be reached, judged from the outcome of every REST
// request and of the health probe: the last outcome counts while it is at
// most 90 s old. The first outcome and every change are published (payload
// "reachable" or "unreachable").
class Reachability {
 public:
  // The bus and the logger may be absent.
  Reachability(std::shared_ptr<events::Bus> bus, std::optional<logging::Logger> logger,
               std::shared_ptr<clock::Clock> clock);

  void Observe(bool reachable);
  // True unless a fresh observation said unreachable.
  bool Online() const;
  // True only when a fresh observation said unreachable.
  bool DefinitelyOffline() const;

 private:
  bool FreshLocked() const;

  std::shared_ptr<events::Bus> bus_;
  std::optional<logging::Logger> logger_;
  std::shared_ptr<clock::Clock> clock_;
  mutable std::shared_mutex mu_;
  bool observed_ = false;
  bool reachable_ = false;
  clock::SteadyTime lastObserve_{};
};

std::shared_ptr<Reachability> NewReachability(std::shared_ptr<events::Bus> bus, std::optional<logging::Logger> logger,
                                              std::shared_ptr<clock::Clock> clock);

}  // namespace qb::connect
