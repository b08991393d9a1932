#pragma once

#include <functional>
#include <string>

#include "internal/base/error.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"

namespace qb::telemetry {

// Hands `fn` to `runner` as a background task and returns at once. An
// exception escaping `fn` (a panic) ends that task only: it is logged at
// error through `logger` as "panic recovered in background task" with "task"
// (the name, such as "coreApp.Start"), "panic" and "stack", reported to the
// process-wide crash reporter, and the reporter is flushed for up to 5 s; the
// process goes on. Works the same whether or not crash reporting is enabled.
// Fails, and nothing runs, when the runner refuses the task.
[[nodiscard]] Status SafeGo(clock::TaskRunner& runner, logging::Logger logger, std::string name,
                            std::function<void()> fn);

// The same on a thread of its own that nobody waits for: a task that needs
// waiting for signals its end itself. A task that cannot be started is logged
// at error as "background task not started".
// Only for a task its caller must be free to abandon, such as the heartbeat's
// diagnostics collection that is left behind when late.
void SafeGo(logging::Logger logger, std::string name, std::function<void()> fn);

}  // namespace qb::telemetry
