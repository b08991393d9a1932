#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include "internal/base/error.h"
#include "internal/platform/selfupdate/self_updater.h"
#include "internal/process/runner.h"

namespace qb::selfupdate {

// Starting the new program and ending this one; tests record instead.
struct ProcessControl {
  std::function<Status(const process::Command&)> start = process::Start;
  std::function<void(int status)> exit = [](int status) { std::_Exit(status); };
};

// Runs the relaunch hook, starts `program` with the relaunch arguments
// (detached, standard streams on /dev/null, this environment and working
// folder) and ends the process with status 0. A failed start runs the
// failure hook and gives "relaunch: <cause>"; the process goes on.
[[nodiscard]] Status RelaunchAndExit(const std::string& program, const Relaunch& relaunch, const ProcessControl& control);

}  // namespace qb::selfupdate
