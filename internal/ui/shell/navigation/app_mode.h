#pragma once

#include <string>
#include <string_view>

namespace qb::shell {

// The window's mode, "checkout" or "tools"; kept as text, and any other
// value counts as not "checkout" wherever a mode picks a table.
using AppMode = std::string;

inline constexpr std::string_view kCheckoutMode = "checkout";
inline constexpr std::string_view kToolsMode = "tools";

// The modes the signed-in staff member's permissions open.
struct ModeAccess {
  bool checkout = false;
  bool tools = false;
};

}  // namespace qb::shell
