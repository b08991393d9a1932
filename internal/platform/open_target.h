#pragma once

#include <string_view>

#include "internal/base/error.h"

// What may be handed to the system opener. The value reaches a command as an
// argument, so nothing that could read as an option or start an arbitrary
// handler (file:, javascript:, custom schemes) gets through.
namespace qb::platform {

// Ok for an absolute http or https URL.
[[nodiscard]] Status CheckOpenURL(std::string_view url);
// Ok for an absolute path.
[[nodiscard]] Status CheckOpenPath(std::string_view path);

}  // namespace qb::platform
