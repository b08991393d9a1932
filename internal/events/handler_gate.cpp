/*
 * Guards handlers with a reader-writer lock held for the whole call: handlers share it and can run
 * in parallel, while Close takes it exclusively and so waits them out.
 */
#include "internal/events/handler_gate.h"

#include <mutex>
#include <utility>

namespace qb::events {

Handler HandlerGate::Guard(Handler handler) const {
  return [state = state_, handler = std::move(handler)](const Context& ctx, const Event& event) -> Status {
    std::shared_lock pass(state->mu);
    if (!state->open) return Ok();
    return handler(ctx, event);
  };
}

void HandlerGate::Close() {
  std::unique_lock lock(state_->mu);
  state_->open = false;
}

void HandlerGate::Open() {
  std::unique_lock lock(state_->mu);
  state_->open = true;
}

}  // namespace qb::events
