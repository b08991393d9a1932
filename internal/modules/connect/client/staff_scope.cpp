/*
 * Stores a staff session scope and a request guard as values in a context, and later tests them
 * against the session a request is about to use. A scope limits the request to one token and, if
 * given, one user and store; a context that carries neither scope nor guard lets any session
 * through until the context ends.
 */
#include "internal/modules/connect/client/staff_scope.h"

#include <memory>

namespace qb::connect {
namespace {

struct userSessionScope {
  std::string token;
  std::string userID;
  std::string storeID;
};

using Guard = std::function<bool()>;

// Private keys: only this file stores or reads these values.
const char kScopeKey = 0;
// The address of a key, not its value, tells the two entries apart.
const char kGuardKey = 0;

// The caller's `holder` shares ownership of the scope, so the returned pointer may be used only
// while `holder` keeps it.
const userSessionScope* ScopeOf(const Context& ctx, std::shared_ptr<const void>& holder) {
  holder = ctx.Value(&kScopeKey);
  return static_cast<const userSessionScope*>(holder.get());
}

}  // namespace

Context UserSessionContext(const Context& ctx, std::string session_token, std::vector<std::string> ids) {
  auto scope = std::make_shared<userSessionScope>();
  scope->token = std::move(session_token);
  if (ids.size() == 2) {
    scope->userID = std::move(ids[0]);
    scope->storeID = std::move(ids[1]);
  }
  return WithValue(ctx, &kScopeKey, std::move(scope));
}

Context UserRequestGuardContext(const Context& ctx, std::function<bool()> guard) {
  return WithValue(ctx, &kGuardKey, std::make_shared<const Guard>(std::move(guard)));
}

bool HasUserSessionScope(const Context& ctx) {
  std::shared_ptr<const void> holder;
  return ScopeOf(ctx, holder) != nullptr;
}

bool UserSessionContextMatches(const Context& ctx, std::string_view session_token, std::string_view user_id,
                               std::string_view store_id) {
  std::shared_ptr<const void> holder;
  const userSessionScope* scope = ScopeOf(ctx, holder);
  if (scope == nullptr) return true;
  // An empty scope token matches nothing, not even an empty session token, so a scope made without
  // a session refuses every request.
  return !scope->token.empty() && scope->token == session_token &&
         (scope->userID.empty() || scope->userID == user_id) && (scope->storeID.empty() || scope->storeID == store_id);
}

bool expectedUserSession(const Context& ctx, std::string_view session_token) {
  std::shared_ptr<const void> holder;
  const userSessionScope* scope = ScopeOf(ctx, holder);
  return scope == nullptr || (!scope->token.empty() && scope->token == session_token);
}

bool expectedUserRequest(const Context& ctx, std::string_view session_token) {
  if (ctx.Done()) return false;
  if (!expectedUserSession(ctx, session_token)) return false;
  auto guard = std::static_pointer_cast<const Guard>(ctx.Value(&kGuardKey));
  // An empty std::function would throw when called, so it counts as no guard.
  return guard == nullptr || !*guard || (*guard)();
}

}  // namespace qb::connect
