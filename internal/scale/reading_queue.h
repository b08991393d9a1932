#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/scale/reading.h"

namespace qb::scale {

// Hands readings from a driver's stream to the one task that sends them on.
// The driver never waits: a reading that finds the queue full is dropped,
// so a client that stops reading cannot hold up the scale.
class ReadingQueue {
 public:
  explicit ReadingQueue(std::size_t capacity) : capacity_(capacity) {}

  // False when the reading was dropped (full, or already ended).
  bool TryPush(const WeightReading& reading);
  // The stream behind the queue has ended with `error`; the readings queued
  // before it are still handed out first. Only the first end counts.
  void End(Error error);

  // What `Next` hands out: a reading, or the error the stream ended with.
  using Item = std::variant<WeightReading, Error>;
  // Waits for the next item; nothing once `ctx` has ended.
  std::optional<Item> Next(const Context& ctx);

 private:
  const std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<WeightReading> readings_;
  std::optional<Error> ended_;
};

}  // namespace qb::scale
