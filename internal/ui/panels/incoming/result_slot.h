#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace qb::incoming {

// A queue of one slot between a background task and the frame: the task
// puts its one result, the frame takes it without waiting. Any thread.
template <typename T>
class resultSlot {
 public:
  // False, keeping what is held, when the slot is full.
  bool put(T value) {
    std::lock_guard lock(mu_);
    if (held_) return false;
    held_ = std::move(value);
    return true;
  }
  // What is held, emptying the slot; none when empty.
  std::optional<T> take() {
    std::lock_guard lock(mu_);
    return std::exchange(held_, std::nullopt);
  }

 private:
  std::mutex mu_;
  std::optional<T> held_;  // guarded by mu_
};

}  // namespace qb::incoming
