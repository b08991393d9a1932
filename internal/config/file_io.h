#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

// File operations of the configuration, which holds service keys: every file
// is private to the user (0600) and folders made for it are too (0700).
namespace qb::config {

[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// Replaces the file as one step: the data goes into a temporary file in the
// same folder, which is synced and renamed over the target. On failure the
// old file is untouched. The folder must exist.
[[nodiscard]] Status WriteFileAtomic(const std::string& path, std::string_view data);

// Makes the folder and its missing parents with mode 0700.
[[nodiscard]] Status MakePrivateDirs(const std::string& dir);

}  // namespace qb::config
