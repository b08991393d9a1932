/*
 * Hooks std::terminate so that a last crash report is built, handed to the reporter and flushed
 * before the process ends.
 */
#include "internal/modules/telemetry/terminate_handler.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "internal/modules/telemetry/panic.h"
#include "internal/modules/telemetry/reporter.h"
#include "internal/modules/telemetry/stack_trace.h"

namespace qb::telemetry {

namespace {

constexpr std::chrono::seconds kTerminateFlush{2};

std::terminate_handler previous_handler = nullptr;

Panic TerminatePanic() {
  if (std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrowing puts the exception into a catch block, where CaughtPanic can be called without
      // passing it along.
      std::rethrow_exception(current);
    } catch (...) {
      return CaughtPanic();
    }
  }
  return Panic{"std::terminate", "terminate called without an active exception", CurrentStack(1)};
}

[[noreturn]] void OnTerminate() {
  ReportPanic(TerminatePanic());
  FlushReports(kTerminateFlush);
  // The standard handler prints what was thrown before it aborts.
  if (previous_handler) previous_handler();
  std::abort();
}

}  // namespace

void InstallTerminateHandler() {
  static std::once_flag once;
  // A second set_terminate would return OnTerminate as the previous handler, which would then call
  // itself without end.
  std::call_once(once, [] { previous_handler = std::set_terminate(&OnTerminate); });
}

}  // namespace qb::telemetry
