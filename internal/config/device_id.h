#pragma once

#include <string>

#include "internal/base/error.h"

namespace qb::config {

// The 26-character device ID of the file's `device_id = "..."` line, or ""
// when there is none or the file cannot be read.
std::string extractDeviceID(const std::string& path);

// Puts the ID into the file's empty `device_id = ""` line. True when the
// line was there and the file was written; false when it was not there (the
// file is left as it is).
Result<bool> writeDeviceID(const std::string& path, const std::string& id);

}  // namespace qb::config
