#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::auth {

// The sentence shown to staff when a sign-in step fails. `stage` names the
// step: "request", "verify", "session" or "store_load". Empty without an
// error.
std::string FriendlyMagicCodeError(const Status& result, std::string_view stage);

}  // namespace qb::auth
