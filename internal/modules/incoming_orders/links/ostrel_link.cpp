/*
 * Builds a back-office link from its parts: store "7" and path "orders" add "/7/orders" to the
 * origin, while an empty store and path leave it bare.
 */
#include "internal/modules/incoming_orders/links/ostrel_link.h"

#include "internal/modules/connect/client/back_office.h"

namespace qb::incoming_orders {

std::string ostrelLinkFor(std::string_view apiBaseURL, std::string_view storeID, std::string_view path,
                          std::string_view builtInOrigin) {
  std::string tail;
  if (!path.empty() && !path.starts_with('/')) tail = "/";
  tail += path;
  if (!storeID.empty()) tail = "/" + std::string(storeID) + tail;
  return connect::ostrelOrigin(apiBaseURL, builtInOrigin) + tail;
}

}  // namespace qb::incoming_orders
