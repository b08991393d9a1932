#pragma once

#include <string>
#include <string_view>

namespace qb::ids {

// A random (version 4) UUID in lower-case canonical form.
std::string NewUUIDv4();
// A name-based (version 5, SHA-1) UUID of `name` in the URL namespace.
std::string UUIDv5URL(std::string_view name);
// Whether `text` is a UUID in its 8-4-4-4-12 hexadecimal form, either letter
// case, with nothing around it.
bool IsUUID(std::string_view text);

}  // namespace qb::ids
