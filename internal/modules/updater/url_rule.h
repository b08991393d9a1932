#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::updater {

// Every update request, and every redirect it takes, goes to an absolute
// HTTPS URL with a host name, without user information and without a
// fragment; otherwise "update URL must be absolute HTTPS without credentials
// or fragment".
[[nodiscard]] Status validateHTTPSURL(std::string_view url);

// The target of a reference (a redirect's Location) taken against `base`, as
// RFC 3986 resolves it. An absolute reference comes back unchanged, so that
// the URL rule judges exactly what the server sent.
[[nodiscard]] Result<std::string> resolveReference(std::string_view base, std::string_view reference);

}  // namespace qb::updater
