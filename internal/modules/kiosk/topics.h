#pragma once

// The sign-in and order topics of the bus, with their payloads.

#include <memory>
#include <string>

#include "internal/events/topic.h"

namespace qb::kiosk {

// A staff member opened a session at a store, or a kept sign-in was restored.
struct UserLoggedInPayload {
  std::string UserID;
  std::string Email;
  std::string PhoneNumber;
  std::string StoreID;
  std::string Role;
};

// A sale was placed with the backend.
struct OrderPlacedPayload {
  std::string OrderID;
  std::string StoreID;
  std::string Total;
  std::string Currency;
};

// Payloads are shared, read-only, by every subscriber of the event.
inline constexpr events::Topic<std::shared_ptr<const UserLoggedInPayload>> kUserLoggedIn{"kiosk.user.logged_in"};
// The state has just been cleared.
inline constexpr events::Topic<events::NoPayload> kUserLoggedOut{"kiosk.user.logged_out"};
// The backend ended the sign-in, or its tokens can no longer be refreshed;
// published just before kUserLoggedOut.
inline constexpr events::Topic<events::NoPayload> kSessionRevoked{"kiosk.session.revoked"};
// The store's permissions are in place (loaded or defaults).
inline constexpr events::Topic<events::NoPayload> kPermissionsLoaded{"kiosk.permissions.loaded"};
inline constexpr events::Topic<std::shared_ptr<const OrderPlacedPayload>> kOrderPlaced{"kiosk.order.placed"};

}  // namespace qb::kiosk
