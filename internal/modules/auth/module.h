#pragma once

#include <memory>

#include "internal/core/idle_module.h"
#include "internal/modules/auth/auth_state.h"

namespace qb::connect {
class Module;
}
namespace qb::analytics {
class Module;
}

namespace qb::auth {

// Stores the -no-persist-auth flag for the sign-in (process-wide, set once
// right after the command line is parsed).
void SetPersistAuthDisabled(bool disabled);
bool PersistAuthDisabled();

// Placeholder for the staff sign-in module until sign-in is built.
class Module final : public core::IdleModule {
 public:
  explicit Module(std::shared_ptr<AuthState> state)
      : IdleModule("auth", "Kiosk Auth", {"analytics", "connect"}), state_(std::move(state)) {}
  // Takes the analytics and cloud-link modules.
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;

 private:
  std::shared_ptr<AuthState> state_;
  std::shared_ptr<analytics::Module> analytics_;
  std::shared_ptr<connect::Module> connect_;
};

inline std::shared_ptr<Module> NewModule(std::shared_ptr<AuthState> state) {
  return std::make_shared<Module>(std::move(state));
}

}  // namespace qb::auth
