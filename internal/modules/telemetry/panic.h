#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/logging/logger.h"

#include "internal/modules/telemetry/event.h"

// An exception that escaped a task: what this program calls a panic.
namespace qb::telemetry {

struct Panic {
  std::string type;   // the exception's type, demangled
  std::string value;  // what() of a std::exception, the text of a thrown string, or a note
  Stack stack;        // the stack where the panic was caught
};

// The exception being handled; call inside a catch block.
Panic CaughtPanic();

// Reports the panic as a fatal event on the installed client, tagged with
// the task's name when one is given.
void ReportPanic(const Panic& panic, std::string_view task = {});

// Inside a catch block: logs the exception being handled at error level as
// `message` with "panic" and "stack", reports it (tagged with `task`),
// flushes the reports for up to `flush` and returns it.
Panic LogAndReportPanic(const logging::Logger& logger, std::string_view message, std::string_view task,
                        std::chrono::milliseconds flush);

}  // namespace qb::telemetry
