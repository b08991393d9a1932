#pragma once

#include <memory>
#include <string>

#include "internal/clock/fake_clock.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/modules/incoming_orders/polling/tracker.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/ui/panels/incoming/order_source.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"

namespace qb::incoming::testing {

// The order as the tracker holds it once the backend listed it.
inline incoming_orders::IncomingOrderEntry Entry(const Order& order) {
  return incoming_orders::ParseEntry(order.JSON()).value();
}

// The monitor's REST service and tracker over the world's backend, as the
// started module hands them out, the tracker keeping time by a fake clock;
// the store comes from the world's module. The world outlives it.
class TrackedOrders final : public IncomingOrderSource {
 public:
  TrackedOrders(BackendWorld& world, clock::SystemTime now)
      : world_(world),
        clock_(now),
        service_(std::make_shared<incoming_orders::Service>(world.Module()->ConnectModule()->APIClient(),
                                                            logging::Discard())),
        tracker_(std::make_shared<incoming_orders::Tracker>(
            service_.get(), [&world](const Context& ctx) { return world.Module()->StoreID(ctx); }, world.Bus(),
            logging::Discard(), clock_)) {}

  std::shared_ptr<incoming_orders::Service> Service() const override { return service_; }
  Result<std::string> StoreID(const Context& ctx) const override { return world_.Module()->StoreID(ctx); }
  std::shared_ptr<incoming_orders::Tracker> Tracker() const override { return tracker_; }

  void Add(const Order& order) { tracker_->Upsert(Entry(order)); }
  clock::FakeClock& Clock() { return clock_; }

 private:
  BackendWorld& world_;
  clock::FakeClock clock_;
  std::shared_ptr<incoming_orders::Service> service_;
  std::shared_ptr<incoming_orders::Tracker> tracker_;
};

}  // namespace qb::incoming::testing
