#include "internal/modules/telemetry/safe_go.h"

#include <cxxabi.h>

#include <chrono>
#include <thread>

#include "internal/modules/telemetry/panic.h"
#include "internal/modules/telemetry/reporter.h"
#include "internal/modules/telemetry/stack_trace.h"

namespace qb::telemetry {

namespace {

constexpr std::chrono::seconds kPanicFlush{5};

void RunGuarded(const logging::Logger& logger, const std::string& name, const std::function<void()>& fn) {
  try {
    fn();
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must unwind on
  } catch (...) {
    Panic panic = CaughtPanic();
    logger.Error("panic recovered in background task",
                 {{"task", name}, {"panic", panic.value}, {"stack", FormatStack(panic.stack)}});
    ReportPanic(panic, name);
    FlushReports(kPanicFlush);
  }
}

}  // namespace

void SafeGo(logging::Logger logger, std::string name, std::function<void()> fn) {
  std::thread([logger = std::move(logger), name = std::move(name), fn = std::move(fn)] {
    RunGuarded(logger, name, fn);
  }).detach();
}

}  // namespace qb::telemetry
