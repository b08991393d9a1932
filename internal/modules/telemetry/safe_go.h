#pragma once

#include <functional>
#include <string>

#include "internal/logging/logger.h"

namespace qb::telemetry {

// Runs `fn` on a new background thread and returns at once. An exception
// escaping `fn` (a panic) ends that task only: it is logged at error through
// `logger` as "panic recovered in background task" with "task" (the name,
// such as "coreApp.Start"), "panic" and "stack", reported to the process-wide
// crash reporter, and the reporter is flushed for up to 5 s; the process goes
// on. A task that needs waiting for signals its end itself (the thread is
// detached). Works the same whether or not crash reporting is enabled.
void SafeGo(logging::Logger logger, std::string name, std::function<void()> fn);

}  // namespace qb::telemetry
