#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::platform {

// The absolute path of the running program's executable.
[[nodiscard]] Result<std::string> ExecutablePath();

// Makes the path the system reports for the executable absolute: a relative
// one is taken against `start_dir` (the working directory at process start,
// or the error of finding it), without a leading "./". An empty path gives
// "cannot find executable path".
[[nodiscard]] Result<std::string> ResolveExecutablePath(std::string_view reported, const Result<std::string>& start_dir);

}  // namespace qb::platform
