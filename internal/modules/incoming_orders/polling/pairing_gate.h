#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "internal/base/context.h"

namespace qb::incoming_orders {

// Holds the store's loops back while the till is not paired: an unpaired
// till has no store to ask about, and polling would only wake it.
class pairingGate {
 public:
  // `paired` answers whether the till is paired now; it is asked again at
  // every Recheck.
  explicit pairingGate(std::function<bool(const Context&)> paired);

  // Returns true once the till is paired, false when the context ends first.
  bool WaitPaired(const Context& ctx);
  // The pairing may have changed: every waiter looks again.
  void Recheck();

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::uint64_t rechecks = 0;  // guarded by mu
  };

  std::function<bool(const Context&)> paired_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace qb::incoming_orders
