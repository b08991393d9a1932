#pragma once

#include <memory>

#include "internal/core/idle_module.h"

namespace qb::connect {
class Module;
}

namespace qb::incoming_orders {

// Placeholder for the online-order monitor's module until the monitor is built.
class Module final : public core::IdleModule {
 public:
  Module() : IdleModule("incoming_orders", "Incoming Orders", {"connect"}) {}
  // Takes the cloud-link module.
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;

 private:
  std::shared_ptr<connect::Module> connect_;
};

inline std::shared_ptr<Module> NewModule() { return std::make_shared<Module>(); }

}  // namespace qb::incoming_orders
