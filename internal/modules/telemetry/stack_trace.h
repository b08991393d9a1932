#pragma once

#include <string>

#include "internal/modules/telemetry/event.h"

// The calling thread's stack, for crash reports and panic log records.
namespace qb::telemetry {

// The stack of the caller, innermost frame first, leaving out this function
// and `skip` more frames. Function names are found for exported symbols
// (the program links with -rdynamic for that); other frames keep their
// module and address.
Stack CurrentStack(int skip = 0);

// One line per frame: "#0 function (module) [0xaddress]".
std::string FormatStack(const Stack& stack);

}  // namespace qb::telemetry
