#pragma once

#include <string>
#include <string_view>

namespace qb::platform {

// The launch agent property list that starts `executable` (absolute, no
// arguments) at login under `label`, never restarting it. No trailing newline.
std::string LaunchAgentPlist(std::string_view label, std::string_view executable);

}  // namespace qb::platform
