#pragma once

#include <vector>

#include "internal/events/bus.h"
#include "internal/modules/auth/permissions/permission_checker.h"

namespace qb::auth {

// Keeps the permissions in step with sign-in: every sign-in loads the grant
// for its store and then announces "kiosk.permissions.loaded" (the load
// never fails, so the announcement always follows); every sign-out empties
// it. The checker must outlive the subscriptions, which the returned
// functions remove.
std::vector<events::UnsubscribeFunc> FollowSignIn(events::Bus& bus, PermissionChecker& checker);

}  // namespace qb::auth
