#pragma once

#include <condition_variable>
#include <mutex>

#include "internal/base/context.h"

namespace qb::scale {

// Exchanges with one device take turns; a caller waits for its turn no
// longer than its context runs. Locks as a mutex does (std::lock_guard).
class ExchangeTurn {
 public:
  // The turn, once the one before has given it back.
  void lock();
  // The turn, unless the context ends (or its deadline passes) first: false then.
  [[nodiscard]] bool lock(const Context& ctx);
  void unlock();

 private:
  std::mutex mu_;
  std::condition_variable free_;
  bool taken_ = false;  // guarded by mu_
};

}  // namespace qb::scale
