#pragma once

#include <string>
#include <string_view>

namespace qb::settings {

// The device ID as the System section draws it: its first 10 bytes and
// "..." when it is longer, else whole.
std::string ShortDeviceID(std::string_view id);

}  // namespace qb::settings
