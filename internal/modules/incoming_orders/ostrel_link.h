#pragma once

#include <string>
#include <string_view>

// Links into the store's pages of the back office, derived from the
// backend's address.
namespace qb::incoming_orders {

// The back office's web origin for a backend address: an "api." host
// without its "api." prefix, another http(s) address itself, anything else
// the built-in origin; never with a trailing "/", so that a link has no
// empty segment.
std::string ostrelOrigin(std::string_view apiBaseURL, std::string_view builtInOrigin);

// The origin followed by "/<store>" when there is a store, and the path
// (given a leading "/" when it has none).
std::string ostrelLinkFor(std::string_view apiBaseURL, std::string_view storeID, std::string_view path,
                          std::string_view builtInOrigin);

}  // namespace qb::incoming_orders
