#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/clock/clock.h"

namespace qb::auth {

// The `sub` claim of an ID token: the staff member's uid. The signature is
// not checked, so the uid only names the staff member to the backend (which
// checks the token on every staff call) and keys what is stored for them;
// it proves nothing here.
[[nodiscard]] Result<std::string> UIDFromIDToken(std::string_view token);

// `now` plus the reply's lifetime in seconds; a lifetime that is missing, not
// an integer, zero or negative counts as one hour.
clock::SystemTime ExpiryFrom(clock::SystemTime now, std::string_view expires_in);

}  // namespace qb::auth
