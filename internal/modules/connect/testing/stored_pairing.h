#pragma once

// The credentials row a pairing leaves behind, for tests, galleries and
// benchmarks that need a paired till without the pairing exchange.

#include <chrono>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/modules/connect/client/auth_store.h"

namespace qb::connect::testing {

// Device "dev-1" of store "42", its token valid for an hour from `now`.
[[nodiscard]] inline Status SaveStoredPairing(AuthStore& store, clock::SystemTime now) {
  const auto at = std::chrono::floor<std::chrono::seconds>(now);
  return store.Save(Context::Background(), {.DeviceID = "dev-1",
                                            .StoreID = "42",
                                            .AccessToken = "device-access",
                                            .RefreshToken = "device-refresh",
                                            .ExpiresAt = at + std::chrono::hours(1),
                                            .PairedAt = at});
}

}  // namespace qb::connect::testing
