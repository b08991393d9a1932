#pragma once

#include <string_view>

#include "internal/base/error.h"
#include "internal/process/runner.h"

namespace qb::selfupdate {

// Runs an installation tool to its end. A failure to start it, or an exit
// other than 0, gives "<step>: <its output>: <cause>" (the cause being
// "exit status N" or "signal: N").
[[nodiscard]] Status RunTool(const process::Command& command, std::string_view step);

}  // namespace qb::selfupdate
