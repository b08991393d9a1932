#pragma once

#include <string>

#include "internal/base/error.h"

namespace qb::selfupdate {

// Puts the complete new folder `staged` where `installed` is: the installed
// folder moves to `aside` (on the same file system), then `staged` takes its
// place; when that second move fails the installed folder is moved back. A
// missing installed folder is simply replaced.
[[nodiscard]] Status SwapIntoPlace(const std::string& staged, const std::string& installed, const std::string& aside);

}  // namespace qb::selfupdate
