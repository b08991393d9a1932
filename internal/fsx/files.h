#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "internal/base/error.h"

// Whole-file reads and writes, and folders made with a mode.
namespace qb::fsx {

[[nodiscard]] Result<std::string> ReadFile(const std::string& path);

// Writes `data` into the file, created or emptied, with `mode`, and syncs it
// to disk before returning. On failure the file is removed. For a caller that
// renames the file into place itself; WriteFileAtomic does both.
[[nodiscard]] Status WriteFileSynced(const std::string& path, std::string_view data, mode_t mode);

// Replaces the file as one step: the data goes into a temporary file in the
// same folder, which gets `mode`, is synced and renamed over the target, and
// the rename is synced too. On failure the old file is untouched. The folder
// must exist.
[[nodiscard]] Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);

// Makes the folder and its missing parents with `mode` (less the umask);
// folders that exist are fine. "" is the working folder.
[[nodiscard]] Status MakeDirs(const std::string& dir, mode_t mode);

}  // namespace qb::fsx
