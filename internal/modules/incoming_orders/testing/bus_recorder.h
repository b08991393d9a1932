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

// The real bus with one subscriber that keeps every payload of a topic. The
// payloads live apart from the object: a bus worker may still run a handler
// it picked up just before the unsubscribe.
template <typename Payload>
class Recorded {
 public:
  Recorded(events::Bus& bus, const events::Topic<Payload>& topic)
      : unsubscribe_(events::Subscribe(bus, topic, [kept = kept_](const Context&, const Payload& payload) {
          {
            std::lock_guard lock(kept->mu);
            kept->payloads.push_back(payload);
          }
          kept->cv.notify_all();
          return Ok();
        })) {}
  ~Recorded() { unsubscribe_(); }
  Recorded(const Recorded&) = delete;
  Recorded& operator=(const Recorded&) = delete;

  std::vector<Payload> All() const {
    std::lock_guard lock(kept_->mu);
    return kept_->payloads;
  }
  // Every payload once there are `count`; fails the test after 10 s.
  std::vector<Payload> WaitFor(std::size_t count) {
    std::unique_lock lock(kept_->mu);
    EXPECT_TRUE(kept_->cv.wait_for(lock, std::chrono::seconds(10), [&] { return kept_->payloads.size() >= count; }))
        << "waiting for " << count << " events";
    return kept_->payloads;
  }

 private:
  struct Kept {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Payload> payloads;
  };
  std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
  events::UnsubscribeFunc unsubscribe_;
};

// A started bus with one worker, so that events arrive in publishing order.
inline std::shared_ptr<events::InMemoryBus> StartedBus(int capacity = events::InMemoryBus::kDefaultCapacity) {
  auto bus = std::make_shared<events::InMemoryBus>(1, capacity, logging::Discard());
  EXPECT_TRUE(bus->Start());
  return bus;
}

}  // namespace qb::incoming_orders::testing
