#pragma once

#include <filesystem>
#include <string_view>

#include "internal/base/error.h"

// File-system helpers of the platform layer.
namespace qb::platform {

// "<op> <path>: <errno text>".
Error PathError(std::string_view op, const std::filesystem::path& path, int error);

// The user's home directory, failing as "user home dir: <cause>".
[[nodiscard]] Result<std::filesystem::path> UserHomeDir();

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute (a
// relative one is invalid and ignored), else ~/.config.
[[nodiscard]] Result<std::filesystem::path> UserConfigDir();

}  // namespace qb::platform
