#pragma once

#include <functional>
#include <string>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/events/event.h"

namespace qb::events {

// Called with the publisher's context (which may have ended by then) and the
// event. A returned error is logged by the bus; the publisher never sees it.
using Handler = std::function<Status(const Context& ctx, const Event& event)>;

// Removes one subscription; calling it again does nothing.
using UnsubscribeFunc = std::function<void()>;

// The in-process publish/subscribe channel between modules, services and
// screens. Publishing never waits: an event that cannot be queued is dropped.
// Only an event that must not be lost waits for room (PublishWaiting).
class Bus {
 public:
  virtual ~Bus() = default;

  // Queues the event; fails with "event bus: channel full, dropping event
  // <type>" when the queue is full, and the event is lost.
  [[nodiscard]] virtual Status Publish(const Context& ctx, Event event) = 0;
  // Queues the event, waiting for room while `waiting` lives; handlers get
  // `ctx`. Fails with the error `waiting` ended with, or once the bus has
  // stopped; the event was then not queued. A bus whose Publish never refuses
  // an event keeps this default.
  [[nodiscard]] virtual Status PublishWaiting(const Context& ctx, Event event, const Context& /*waiting*/) {
    return Publish(ctx, std::move(event));
  }
  [[nodiscard]] virtual Status Start() = 0;
  // Delivers what is queued, then ends the workers.
  virtual void Stop() = 0;
  // Handlers of one topic run in subscription order; subscribing the same
  // function twice calls it twice.
  virtual UnsubscribeFunc Subscribe(std::string topic, Handler handler) = 0;
};

}  // namespace qb::events
