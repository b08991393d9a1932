#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/events/event.h"

namespace qb::events {

// An event together with the context it was published with.
struct Envelope {
  Context ctx;
  Event event;
};

// A fixed-capacity first-in-first-out queue shared by the bus workers. Slots
// are allocated once, so a push never allocates.
class EnvelopeQueue {
 public:
  explicit EnvelopeQueue(std::size_t capacity);

  // Takes the envelope when there is room; leaves it untouched otherwise.
  bool TryPush(Envelope&& envelope);

  // Waits for room while `waiting` lives; fails with the error it ended with,
  // or with "stopped" once released (nothing would take the envelope from
  // then on), and then leaves the envelope untouched.
  Status Push(const Context& waiting, Envelope&& envelope);

  // Waits for an envelope. Once released it no longer waits: it hands out
  // what is left and then nothing.
  std::optional<Envelope> Pop();

  // Wakes every waiter for good; pushes are still accepted afterwards.
  void Release();

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::vector<std::optional<Envelope>> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  bool released_ = false;
};

}  // namespace qb::events
