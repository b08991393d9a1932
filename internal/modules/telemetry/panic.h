#pragma once

#include <string>
#include <string_view>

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

}  // namespace qb::telemetry
