#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/events/bus.h"

namespace qb::events {

// A topic that carries no payload ("updater.download_complete").
struct NoPayload {};

// A topic name bound to the one payload type its publisher sends. Packages
// declare their topics as constants in a light topics.h, so a subscriber
// includes that header and never spells the name or guesses the type.
template <typename Payload>
struct Topic {
  std::string_view Name;

  // The name as the bus keys it.
  std::string Key() const { return std::string(Name); }
};

// Publishes the payload under the topic; the bus's error (a full queue) is
// handed back for the caller to log.
template <typename Payload>
[[nodiscard]] Status Publish(Bus& bus, const Context& ctx, const Topic<Payload>& topic, Payload payload) {
  return bus.Publish(ctx, Event{topic.Key(), std::move(payload)});
}

// Publishes the payload under the topic, waiting for room on the bus while
// `waiting` lives; for events that must not be lost.
template <typename Payload>
[[nodiscard]] Status PublishWaiting(Bus& bus, const Context& ctx, const Topic<Payload>& topic, Payload payload,
                                    const Context& waiting) {
  return bus.PublishWaiting(ctx, Event{topic.Key(), std::move(payload)}, waiting);
}

// A topic without payload publishes an empty event.
[[nodiscard]] inline Status Publish(Bus& bus, const Context& ctx, const Topic<NoPayload>& topic) {
  return bus.Publish(ctx, Event{topic.Key(), {}});
}

template <typename Payload>
using TypedHandler = std::function<Status(const Context& ctx, const Payload& payload)>;

// Subscribes a handler that receives the payload already typed. An event on
// the topic whose payload has another type is refused with an error, which
// the bus logs, and the handler is not called.
template <typename Payload>
UnsubscribeFunc Subscribe(Bus& bus, const Topic<Payload>& topic, std::type_identity_t<TypedHandler<Payload>> handler) {
  return bus.Subscribe(topic.Key(), [handler = std::move(handler)](const Context& ctx, const Event& event) -> Status {
    if constexpr (std::is_same_v<Payload, NoPayload>) {
      return handler(ctx, NoPayload{});
    } else {
      const Payload* payload = event.As<Payload>();
      if (payload == nullptr) {
        return Fail("event " + event.Type + ": unexpected payload type");
      }
      return handler(ctx, *payload);
    }
  });
}

}  // namespace qb::events
