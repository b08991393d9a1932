#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qb::singleinstance {

// The file name of this process's executable ("quarn-brenk"), or "" when it
// cannot be found.
std::string OwnProgramName();

// Whether process `pid` runs an executable named `program` and has the file
// at `path` open: what makes it the instance that holds that lock file, and
// not a process that merely got the PID an old lock file names.
bool IsProgramHolding(pid_t pid, std::string_view program, const std::string& path);

}  // namespace qb::singleinstance
