#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/events/in_memory_bus.h"
#include "internal/events/topic.h"

namespace qb::incoming_orders::testing {

// The real bus with one subscriber that keeps every payload of a topic.
template <typename Payload>
class Recorded {
 public:
  Recorded(events::Bus& bus, const events::Topic<Payload>& topic)
      : unsubscribe_(events::Subscribe(bus, topic, [this](const Context&, const Payload& payload) {
          {
            std::lock_guard lock(mu_);
            payloads_.push_back(payload);
          }
          cv_.notify_all();
          return Ok();
        })) {}
  ~Recorded() { unsubscribe_(); }

  std::vector<Payload> All() const {
    std::lock_guard lock(mu_);
    return payloads_;
  }
  // Every payload once there are `count`; fails the test after 10 s.
  std::vector<Payload> WaitFor(std::size_t count) {
    std::unique_lock lock(mu_);
    EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(10), [&] { return payloads_.size() >= count; }))
        << "waiting for " << count << " events";
    return payloads_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Payload> payloads_;
  events::UnsubscribeFunc unsubscribe_;
};

// A started bus with one worker, so that events arrive in publishing order.
inline std::shared_ptr<events::InMemoryBus> StartedBus(int capacity = events::InMemoryBus::kDefaultCapacity) {
  auto bus = std::make_shared<events::InMemoryBus>(1, capacity, logging::Discard());
  EXPECT_TRUE(bus->Start());
  return bus;
}

}  // namespace qb::incoming_orders::testing
