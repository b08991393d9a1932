#pragma once

#include <type_traits>
#include <utility>

#include "internal/events/handler_gate.h"
#include "internal/events/topic.h"

namespace qb::events {

// Subscribe through a gate: the typed handler runs only while the gate is
// open, and Close waits for a running one.
template <typename Payload>
UnsubscribeFunc SubscribeGated(Bus& bus, const HandlerGate& gate, const Topic<Payload>& topic,
                               std::type_identity_t<TypedHandler<Payload>> handler) {
  return bus.Subscribe(topic.Key(), gate.Guard([handler = std::move(handler)](
                                                   const Context& ctx, const Event& event) -> Status {
    const Payload* payload = event.As<Payload>();
    if (payload == nullptr) return Fail("event " + event.Type + ": unexpected payload type");
    return handler(ctx, *payload);
  }));
}

}  // namespace qb::events
