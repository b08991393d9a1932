/*
 * Adapts the monitor module to IncomingOrderSource by forwarding each call when it is made, so a
 * service or tracker that appears once the monitor starts is seen without building a new source.
 */
#include "internal/ui/panels/incoming/order_source.h"

#include <utility>

#include "internal/modules/incoming_orders/module.h"

namespace qb::incoming {

namespace {

class moduleSource final : public IncomingOrderSource {
 public:
  explicit moduleSource(std::shared_ptr<incoming_orders::Module> module) : module_(std::move(module)) {}

  std::shared_ptr<incoming_orders::Service> Service() const override { return module_->Service(); }
  Result<std::string> StoreID(const Context& ctx) const override { return module_->StoreID(ctx); }
  std::shared_ptr<incoming_orders::Tracker> Tracker() const override { return module_->Tracker(); }

 private:
  // Shared ownership keeps the module alive as long as the source; the forwards dereference it
  // unchecked.
  std::shared_ptr<incoming_orders::Module> module_;
};

}  // namespace

std::shared_ptr<IncomingOrderSource> ModuleOrderSource(std::shared_ptr<incoming_orders::Module> module) {
  return std::make_shared<moduleSource>(std::move(module));
}

}  // namespace qb::incoming
