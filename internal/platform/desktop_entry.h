#pragma once

#include <string>
#include <string_view>

namespace qb::platform {

// The XDG autostart desktop entry that starts `executable` (absolute, no
// arguments) at login, named `label`.
std::string AutostartDesktopEntry(std::string_view label, std::string_view executable);

}  // namespace qb::platform
