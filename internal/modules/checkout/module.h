#pragma once

#include <memory>

#include "internal/core/idle_module.h"

namespace qb::auth {
class Module;
}
namespace qb::connect {
class Module;
}

namespace qb::checkout {

// Placeholder for the checkout engine's module until the engine is built.
class Module final : public core::IdleModule {
 public:
  Module() : IdleModule("checkout", "Checkout", {"auth", "connect"}) {}
  // Takes the sign-in and cloud-link modules.
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;

 private:
  std::shared_ptr<auth::Module> auth_;
  std::shared_ptr<connect::Module> connect_;
};

inline std::shared_ptr<Module> New() { return std::make_shared<Module>(); }

}  // namespace qb::checkout
