/*
 * Ties the checker to the event bus with two handlers, one that loads and announces the grant at
 * sign-in and one that clears it at sign-out.
 */
#include "internal/modules/auth/permissions/permission_sync.h"

#include "internal/modules/kiosk/topics.h"

namespace qb::auth {

std::vector<events::UnsubscribeFunc> FollowSignIn(events::Bus& bus, PermissionChecker& checker) {
  std::vector<events::UnsubscribeFunc> subscriptions;
  subscriptions.push_back(events::Subscribe(
      bus, kiosk::kUserLoggedIn,
      [&bus, &checker](const Context& ctx, const std::shared_ptr<const kiosk::UserLoggedInPayload>& payload) -> Status {
        // Without a payload there is no store to load for, so the grant stays as it is and nothing
        // is announced.
        if (payload == nullptr) return Ok();
        if (auto refreshed = checker.Refresh(ctx, payload->StoreID); !refreshed) return refreshed;
        // A full queue drops the announcement; the bus logs the handler's error.
        return events::Publish(bus, ctx, kiosk::kPermissionsLoaded);
      }));
  subscriptions.push_back(events::Subscribe(bus, kiosk::kUserLoggedOut, [&checker](const Context&, const events::NoPayload&) {
    checker.Clear();
    return Ok();
  }));
  return subscriptions;
}

}  // namespace qb::auth
