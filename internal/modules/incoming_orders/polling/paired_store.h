#pragma once

#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::connect {
class AuthStore;
}

namespace qb::incoming_orders {

// The store this till is paired with: the credentials' load error as it
// comes, or the cloud link's not-paired error when they name no store.
[[nodiscard]] Result<std::string> pairedStoreID(const Context& ctx, connect::AuthStore& auth);

}  // namespace qb::incoming_orders
