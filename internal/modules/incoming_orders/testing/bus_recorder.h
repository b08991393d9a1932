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
// Unsubscribing does not wait for a delivery under way, so what the handler
// touches is shared with it and outlives the recorder when it must.
template <typename Payload>
class Recorded {
 public:
  Recorded(events::Bus& bus, const events::Topic<Payload>& topic)
      : unsubscribe_(events::Subscribe(bus, topic, [heard = heard_](const Context&, const Payload& payload) {
          {
            std::lock_guard lock(heard->mu);
            heard->payloads.push_back(payload);
          }
          heard->cv.notify_all();
          return Ok();
        })) {}
  ~Recorded() { unsubscribe_(); }

  std::vector<Payload> All() const {
    std::lock_guard lock(heard_->mu);
    return heard_->payloads;
  }
  // Every payload once there are `count`; fails the test after 10 s.
  std::vector<Payload> WaitFor(std::size_t count) {
    std::unique_lock lock(heard_->mu);
    EXPECT_TRUE(heard_->cv.wait_for(lock, std::chrono::seconds(10), [&] { return heard_->payloads.size() >= count; }))
        << "waiting for " << count << " events";
    return heard_->payloads;
  }

 private:
  struct Heard {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Payload> payloads;
  };
  const std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();
  events::UnsubscribeFunc unsubscribe_;
};

// A started bus with one worker, so that events arrive in publishing order.
inline std::shared_ptr<events::InMemoryBus> StartedBus(int capacity = events::InMemoryBus::kDefaultCapacity) {
  auto bus = std::make_shared<events::InMemoryBus>(1, capacity, logging::Discard());
  EXPECT_TRUE(bus->Start());
  return bus;
}

}  // namespace qb::incoming_orders::testing
