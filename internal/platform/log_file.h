#pragma once

#include <optional>

#include "internal/logging/logger.h"

// The hook for an optional process log file. This system never opens one:
// callers that get nothing write their logs to standard error.
namespace qb::platform {

// The writer of the process's log file when one is open.
std::optional<logging::Writer> GetLogWriter();
// Closes and forgets the log file when one is open; otherwise does nothing.
void CloseLogFile();

}  // namespace qb::platform
