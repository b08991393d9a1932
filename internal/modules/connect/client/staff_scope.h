#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"

// Binds a staff request to one staff session (and user and store) and to a
// guard, so that a screen never acts for a staff member who has changed
// since it started.
namespace qb::connect {

// A context whose scope holds `session_token`; with exactly two ids they are
// the scope's user ID and store ID, with any other number it holds the
// token alone.
Context UserSessionContext(const Context& ctx, std::string session_token, std::vector<std::string> ids = {});
// A context carrying `guard`, asked before a staff request is sent.
Context UserRequestGuardContext(const Context& ctx, std::function<bool()> guard);

// Whether the context carries a staff-session scope.
bool HasUserSessionScope(const Context& ctx);
// True without a scope; otherwise only when the scope's token is non-empty
// and equals `session_token`, and its user and store are empty or equal.
bool UserSessionContextMatches(const Context& ctx, std::string_view session_token, std::string_view user_id,
                               std::string_view store_id);
// Like UserSessionContextMatches, comparing the token alone.
bool expectedUserSession(const Context& ctx, std::string_view session_token);
// False once the context has ended, when the session does not match, or
// when the guard says no.
bool expectedUserRequest(const Context& ctx, std::string_view session_token);

}  // namespace qb::connect
