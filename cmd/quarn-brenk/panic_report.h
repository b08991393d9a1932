#pragma once

#include <chrono>
#include <string_view>

#include "internal/logging/logger.h"

namespace qb::cli {

// Inside a catch block: logs the exception being handled at error level with
// "panic" and "stack", reports it to the crash reporter and flushes for up to
// `flush`.
void LogAndReportPanic(const logging::Logger& logger, std::string_view message, std::string_view task,
                       std::chrono::milliseconds flush);

}  // namespace qb::cli
