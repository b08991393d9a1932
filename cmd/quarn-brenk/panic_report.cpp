/*
 * Turns the exception being handled into a log entry and a crash report. The entry is written
 * first, and the flush comes last so that it covers this report too.
 */
#include "cmd/quarn-brenk/panic_report.h"

#include "internal/modules/telemetry/panic.h"
#include "internal/modules/telemetry/reporter.h"
#include "internal/modules/telemetry/stack_trace.h"

namespace qb::cli {

void LogAndReportPanic(const logging::Logger& logger, std::string_view message, std::string_view task,
                       std::chrono::milliseconds flush) {
  telemetry::Panic panic = telemetry::CaughtPanic();
  logger.Error(message, {{"panic", panic.value}, {"stack", telemetry::FormatStack(panic.stack)}});
  telemetry::ReportPanic(panic, task);
  telemetry::FlushReports(flush);
}

}  // namespace qb::cli
