#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/auth/sessions/auth_state.h"

namespace qb::store {
class Store;
}
namespace qb::protect {
class Protector;
}

namespace qb::auth {

// The `settings` key of a kept sign-in.
inline constexpr std::string_view kDevSessionKey = "dev_auth_session";

// Keeps a development profile's sign-in (tokens, uid, staff member, store)
// across restarts in one `settings` row, only ever in protected form. Every
// failure is logged and absorbed: a kept sign-in is a convenience.
class DevSessionStore {
 public:
  DevSessionStore(std::shared_ptr<store::Store> db, std::shared_ptr<protect::Protector> protector,
                  std::shared_ptr<clock::Clock> clock, logging::Logger logger);

  // Writes the state as it is now, or forgets the row when the state holds
  // no refresh token.
  void Save(const Context& ctx, const AuthState& state, std::string_view profile);
  void Clear(const Context& ctx);
  // Puts a row saved by `profile` back into the state (authenticated when it
  // holds a user and a store) and says whether it did. A row that does not
  // open or decode, belongs to another profile or holds no refresh token is
  // deleted.
  bool Restore(const Context& ctx, AuthState& state, std::string_view profile);

 private:
  std::shared_ptr<store::Store> db_;
  std::shared_ptr<protect::Protector> protector_;
  std::shared_ptr<clock::Clock> clock_;
  logging::Logger logger_;
};

}  // namespace qb::auth
