#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace qb {

// A shared_ptr that one thread publishes and others read at any time. A
// mutex guards it rather than std::atomic<std::shared_ptr>, whose libstdc++
// form orders its readers by a lock bit ThreadSanitizer cannot see (it
// reports every read as a race with the publication).
template <typename T>
class SharedSlot {
 public:
  std::shared_ptr<T> Load() const {
    std::lock_guard lock(mu_);
    return value_;
  }

  void Store(std::shared_ptr<T> value) {
    {
      std::lock_guard lock(mu_);
      value_.swap(value);
    }
    // The value replaced is released outside the lock: its destructor may
    // read the slot.
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<T> value_;
};

}  // namespace qb
