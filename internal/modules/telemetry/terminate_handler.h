#pragma once

namespace qb::telemetry {

// Makes std::terminate report the exception that caused it (or the bare
// call) to the process-wide crash reporter and flush for up to 2 s before
// the previous handler runs and aborts. Process-wide; installing twice
// installs once.
void InstallTerminateHandler();

}  // namespace qb::telemetry
