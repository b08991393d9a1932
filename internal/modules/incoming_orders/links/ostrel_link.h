#pragma once

#include <string>
#include <string_view>

// Links into the store's pages of the back office, derived from the
// backend's address.
namespace qb::incoming_orders {

// The origin (connect::ostrelOrigin) followed by "/<store>" when there is a store, and the path
// (given a leading "/" when it has none).
std::string ostrelLinkFor(std::string_view apiBaseURL, std::string_view storeID, std::string_view path,
                          std::string_view builtInOrigin);

}  // namespace qb::incoming_orders
