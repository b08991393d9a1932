#pragma once

#include <memory>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::incoming_orders {
class Module;
class Service;
class Tracker;
}  // namespace qb::incoming_orders

namespace qb::incoming {

// Where the window's order strips take the monitor's orders from: its REST
// service, the paired store and the tracker of orders that need action. The
// monitor module serves it through ModuleOrderSource; tests give their own.
class IncomingOrderSource {
 public:
  virtual ~IncomingOrderSource() = default;
  // None before the monitor has started.
  virtual std::shared_ptr<incoming_orders::Service> Service() const = 0;
  [[nodiscard]] virtual Result<std::string> StoreID(const Context& ctx) const = 0;
  // None before the monitor has started.
  virtual std::shared_ptr<incoming_orders::Tracker> Tracker() const = 0;
};

// The monitor module as a source; it must be there.
std::shared_ptr<IncomingOrderSource> ModuleOrderSource(std::shared_ptr<incoming_orders::Module> module);

}  // namespace qb::incoming
