#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/wakeup.h"
#include "internal/config/provider.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/service/entry_lister.h"

namespace qb::incoming_orders {

// The backend's count of a store's incoming orders (the cloud link's
// GetIncomingOrderCount).
using countFunc = std::function<Result<std::int64_t>(const Context& ctx, std::string_view storeID)>;

// Asks the backend for the store's count of incoming orders, publishes it on
// every successful poll and calls back when it moved, so that the actionable
// set is refreshed even without a push. While the orders WebSocket is up it
// polls once a minute only, as a heartbeat.
class poller {
 public:
  // `bus` and `onChange` may be absent. The clock must outlive the poller.
  poller(countFunc count, storeIDFunc storeID, std::shared_ptr<events::Bus> bus,
         std::shared_ptr<const config::Provider> cfg, logging::Logger logger, clock::Clock& clock,
         std::function<void()> onChange);

  // Polls at once, then one interval after each poll or WebSocket change,
  // until the context ends.
  void run(const Context& ctx);
  void poll(const Context& ctx);
  // From the WebSocket's state events; a change re-times the next poll
  // without polling.
  void SetWSConnected(bool connected);

  // poll_interval_seconds: 10 s when not above 0, else within 5 to 60 s.
  std::chrono::seconds configuredInterval() const;
  // 60 s while the WebSocket is connected, else the configured interval.
  std::chrono::seconds pollInterval() const;

 private:
  countFunc count_;
  storeIDFunc storeID_;
  std::shared_ptr<events::Bus> bus_;
  std::shared_ptr<const config::Provider> cfg_;
  logging::Logger logger_;
  clock::Clock& clock_;
  std::function<void()> onChange_;

  std::int64_t lastKnownCount_ = -1;  // touched only by the poll loop
  std::atomic<bool> wsConnected_{false};
  clock::Wakeup wake_;
};

}  // namespace qb::incoming_orders
