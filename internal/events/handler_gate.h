#pragma once

#include <memory>
#include <shared_mutex>

#include "internal/events/bus.h"

namespace qb::events {

// Ending a subscription stops later dispatches, but a bus worker may already
// be inside the handler, or hold a copy of it that it is about to call. An
// object whose handlers use its own members passes them through a gate and
// closes it before it stops or goes: Close waits for the handlers that are
// running, and from then on the guarded handlers do nothing.
class HandlerGate {
 public:
  // The handler, passing through this gate; the result does not refer to the
  // gate object itself and may outlive it.
  Handler Guard(Handler handler) const;
  // Not from inside a handler guarded by this gate: that would wait for itself.
  void Close();
  void Open();

 private:
  struct State {
    std::shared_mutex mu;  // shared while a guarded handler runs
    bool open = true;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace qb::events
