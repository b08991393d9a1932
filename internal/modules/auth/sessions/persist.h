#pragma once

#include <optional>
#include <string_view>

namespace qb::auth {

// Stores the -no-persist-auth flag for the sign-in (process-wide, set once
// right after the command line is parsed).
void SetPersistAuthDisabled(bool disabled);
bool PersistAuthDisabled();

// Whether a sign-in is kept across restarts: never in the production
// profile (""), never with the flag, and otherwise unless
// QUARN_BRENK_PERSIST_AUTH reads as a boolean false ("0", "f", "F", "false",
// "FALSE", "False"); any other value leaves it on.
bool PersistAuthOn(std::string_view profile, bool flag_disabled, std::optional<std::string_view> env_value);
// The same for `profile`, the flag and the environment as they are now.
bool PersistAuthEnabled(std::string_view profile);

}  // namespace qb::auth
