#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/offline_sync/loop_runner.h"
#include "internal/offline_sync/retry_backoff.h"

namespace qb::checkout {
class OrderService;
}
namespace qb::offline_orders {
class Repo;
}
namespace qb::connect {
class Reachability;
}

namespace qb::offline_sync {

// What the sale replay works with; all must outlive it.
struct OrderSyncDeps {
  std::shared_ptr<offline_orders::Repo> Queue;  // nothing is sent without it
  // The checkout module's order service, which exists once the module has
  // started; nothing is sent without it either.
  std::function<std::shared_ptr<checkout::OrderService>()> Orders;
  std::shared_ptr<connect::Reachability> Reachability;
  std::shared_ptr<events::Bus> Bus;
  logging::Logger Logger = logging::Discard();
  clock::Clock* Clock = nullptr;
  int MaxBatch = 100;
  // How long one send may wait for the backend.
  Context::Clock::duration RequestLimit = std::chrono::seconds(30);
};

// Replays the sales captured while the backend was out of reach: at once
// when it is reachable again, every 2 min, and when staff ask. Each sale is
// sent with its stored body and idempotency key, so a replay after a crash
// stays one order at the backend. A sale that failed waits out its back-off
// before it is sent again, unless staff ask.
class OfflineOrderSync {
 public:
  explicit OfflineOrderSync(OrderSyncDeps deps);
  ~OfflineOrderSync();
  OfflineOrderSync(const OfflineOrderSync&) = delete;
  OfflineOrderSync& operator=(const OfflineOrderSync&) = delete;

  // Once; the loop is not restarted after Stop.
  void Start(const Context& ctx);
  // Cancels the pass under way and waits for it.
  void Stop();
  // Staff's "sync now": failed sales go back in the queue, then a pass
  // runs with no sale waiting out a back-off. Returns at once; both run on
  // the loop.
  void TriggerSync();

  // One pass over the queue's sales due by now, at most the batch size,
  // oldest first.
  void syncOnce(const Context& ctx);

 private:
  Status onReachabilityChanged(const std::string& payload);
  // The checkout module builds its order service when it starts, which may
  // come after the loop's: the backend's first "reachable" usually does. A
  // pass asked for before then waits for it rather than being lost; false
  // when the loop stopped first.
  bool awaitOrderService(const Context& ctx);
  void requeueFailed(const Context& ctx);
  void publishChanged(const Context& ctx);

  OrderSyncDeps deps_;
  std::atomic<bool> requeueAsked_{false};
  RetryBackoff backoff_;  // the loop's passes only
  LoopRunner loop_;
  events::UnsubscribeFunc unsubscribe_;
  bool started_ = false;  // Start and Stop come from one thread
};

}  // namespace qb::offline_sync
