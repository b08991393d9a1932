#pragma once

#include <string_view>

namespace qb::analytics {

// Where facades hand their events. Both calls are safe from any thread and
// never wait for the network.
class Sink {
 public:
  virtual ~Sink() = default;
  // One event's canonical JSON text.
  virtual void Enqueue(std::string_view event) = 0;
  // Upload now.
  virtual void TriggerFlush() = 0;
};

}  // namespace qb::analytics
