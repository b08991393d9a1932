#pragma once

#include <string>

namespace qb::config {

// The 26-character device ID the file's [app] table sets, in whatever form
// the file writes it, or "" when there is none or the file cannot be read.
// A damaged file is read as far as it can be.
std::string extractDeviceID(const std::string& path);

}  // namespace qb::config
