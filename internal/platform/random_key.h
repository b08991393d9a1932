#pragma once

#include <string>

#include "internal/base/error.h"

namespace qb::platform {

// kSecretKeyBytes bytes from the operating system's random source.
[[nodiscard]] Result<std::string> NewRandomKey();

}  // namespace qb::platform
