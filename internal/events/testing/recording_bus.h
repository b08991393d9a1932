#pragma once

// An event bus for tests: it keeps every published event
// for the test to read and wait on, and runs subscribers on the publishing
// thread, so that a test sees the same order every time.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/events/bus.h"

namespace qb::events::testing {

class RecordingBus : public Bus {
 public:
  using Events = std::vector<Event>;

  // Keeps the event, then hands it to the topic's subscribers.
  [[nodiscard]] Status Publish(const Context& ctx, Event event) override {
    std::vector<Handler> handlers;
    {
      std::lock_guard lock(mu_);
      handlers = HandlersOf(event.Type);
      events_.push_back(event);
    }
    changed_.notify_all();
    // Like the real bus, a handler's error is not the publisher's.
    for (const auto& handler : handlers) (void)handler(ctx, event);
    return Ok();
  }
  [[nodiscard]] Status Start() override { return Ok(); }
  void Stop() override {}
  UnsubscribeFunc Subscribe(std::string topic, Handler handler) override {
    std::lock_guard lock(mu_);
    const int id = next_id_++;
    subs_[id] = {std::move(topic), std::move(handler)};
    return [this, id] {
      std::lock_guard lock(mu_);
      subs_.erase(id);
    };
  }

  // Hands an event from elsewhere to the topic's subscribers without keeping
  // it; each of them must take it without error.
  void Deliver(const std::string& topic, std::any payload) {
    std::vector<Handler> handlers;
    {
      std::lock_guard lock(mu_);
      handlers = HandlersOf(topic);
    }
    const Event event{topic, std::move(payload)};
    for (const auto& handler : handlers) {
      auto taken = handler(Context::Background(), event);
      EXPECT_TRUE(taken) << topic << ": " << taken.error().Message();
    }
  }

  // Every event kept so far, in publishing order.
  Events All() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // The payloads of the `topic` events kept so far.
  template <typename Payload>
  std::vector<Payload> Of(const std::string& topic) const {
    std::lock_guard lock(mu_);
    return PayloadsOf<Payload>(topic);
  }

  // Waits until `done` holds for the kept events; false once `limit` has
  // passed.
  bool WaitUntil(const std::function<bool(const Events&)>& done, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [&] { return done(events_); });
  }

  // The waits below give back what has come by then. One shorter than a
  // second is a poll; a longer one the test expects to end, and it fails the
  // test when it does not.

  // Every event, once there are at least `count`.
  Events WaitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const bool arrived = WaitUntil([&](const Events& events) { return events.size() >= count; }, limit);
    ExpectArrived(arrived, limit, std::to_string(count) + " events");
    return All();
  }
  // The payloads of the `topic` events, once there are at least `count`.
  template <typename Payload>
  std::vector<Payload> WaitFor(const std::string& topic, std::size_t count,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const bool arrived = WaitUntil(
        [&](const Events& events) {
          return static_cast<std::size_t>(std::ranges::count(events, topic, &Event::Type)) >= count;
        },
        limit);
    ExpectArrived(arrived, limit, std::to_string(count) + " x " + topic);
    return Of<Payload>(topic);
  }

 private:
  std::vector<Handler> HandlersOf(const std::string& topic) const {
    std::vector<Handler> handlers;
    for (const auto& [id, sub] : subs_) {
      if (sub.first == topic) handlers.push_back(sub.second);
    }
    return handlers;
  }
  template <typename Payload>
  std::vector<Payload> PayloadsOf(const std::string& topic) const {
    std::vector<Payload> found;
    for (const auto& event : events_) {
      if (event.Type != topic) continue;
      const auto* payload = event.As<Payload>();
      EXPECT_NE(payload, nullptr) << topic << " carries another payload";
      if (payload != nullptr) found.push_back(*payload);
    }
    return found;
  }
  static void ExpectArrived(bool arrived, std::chrono::milliseconds limit, const std::string& what) {
    if (limit >= std::chrono::seconds(1)) {
      EXPECT_TRUE(arrived) << "waiting for " << what;
    }
  }

  mutable std::mutex mu_;
  std::condition_variable changed_;
  Events events_;
  std::map<int, std::pair<std::string, Handler>> subs_;
  int next_id_ = 0;
};

}  // namespace qb::events::testing
