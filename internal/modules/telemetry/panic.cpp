#include "internal/modules/telemetry/panic.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "internal/modules/telemetry/reporter.h"
#include "internal/modules/telemetry/stack_trace.h"

namespace qb::telemetry {

namespace {

std::string CurrentExceptionType() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return "unknown";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

std::string CurrentExceptionValue() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text ? text : "";
  } catch (...) {
    return "exception without a description";
  }
}

}  // namespace

Panic CaughtPanic() { return Panic{CurrentExceptionType(), CurrentExceptionValue(), CurrentStack(1)}; }

void ReportPanic(const Panic& panic, std::string_view task) {
  Event event;
  event.level = "fatal";
  event.exceptions.push_back({panic.type, panic.value, panic.stack});
  if (!task.empty()) event.tags["task"] = std::string(task);
  Report(std::move(event));
}

Panic LogAndReportPanic(const logging::Logger& logger, std::string_view message, std::string_view task,
                        std::chrono::milliseconds flush) {
  Panic panic = CaughtPanic();
  logger.Error(message, {{"panic", panic.value}, {"stack", FormatStack(panic.stack)}});
  ReportPanic(panic, task);
  FlushReports(flush);
  return panic;
}

}  // namespace qb::telemetry
