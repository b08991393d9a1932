#pragma once

#include <string>
#include <string_view>

// Where the back office's web pages live, derived from the backend's address.
namespace qb::connect {

// The setting that names the back office when the backend's address does not.
inline constexpr std::string_view kBackOfficeOriginKey = "incoming_orders.backoffice_origin";

// The back office's web origin for a backend address: an "api." host
// without its "api." prefix, another http(s) address itself, anything else
// the built-in origin; never with a trailing "/", so that a link has no
// empty segment.
std::string ostrelOrigin(std::string_view apiBaseURL, std::string_view builtInOrigin);

// The configured back-office origin, trimmed, or the setting's default when
// it is blank.
std::string ConfiguredBackOfficeOrigin(std::string_view configured);

}  // namespace qb::connect
