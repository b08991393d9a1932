#include "internal/modules/telemetry/safe_go.h"

#include <cxxabi.h>

#include <chrono>
#include <utility>

#include "internal/clock/task_group.h"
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

Status SafeGo(clock::TaskRunner& runner, logging::Logger logger, std::string name, std::function<void()> fn) {
  return runner.Submit([logger = std::move(logger), name = std::move(name), fn = std::move(fn)] {
    RunGuarded(logger, name, fn);
  });
}

void SafeGo(logging::Logger logger, std::string name, std::function<void()> fn) {
  clock::DetachedThreads threads;
  if (auto started = SafeGo(threads, logger, name, std::move(fn)); !started) {
    logger.Error("background task not started", {{"task", name}, {"error", started.error()}});
  }
}

}  // namespace qb::telemetry
