#pragma once

#include <string>
#include <string_view>

namespace qb::ids {

// A random (version 4) UUID in lower-case canonical form.
std::string NewUUIDv4();
// A name-based (version 5, SHA-1) UUID of `name` in the URL namespace.
std::string UUIDv5URL(std::string_view name);

}  // namespace qb::ids
