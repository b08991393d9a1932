#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cmd/quarn-brenk/command_line.h"
#include "internal/base/error.h"
#include "internal/platform/singleinstance/instance.h"

namespace qb::cli {

// The command line, logging, the single-instance lock and the outer error
// handling; returns the exit code.
int Run0(int argc, char** argv);

// The core application, the modules and the chosen path (headless or the
// window); returns when the program is done (the window path ends the
// process itself from its close routine).
// `args` are the program's arguments, handed on to an updated program.
[[nodiscard]] Status RunApp(const Options& options, const std::vector<std::string>& args, singleinstance::Instance& instance);

}  // namespace qb::cli
