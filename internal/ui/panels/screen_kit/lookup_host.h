#pragma once

#include "internal/clock/task_runner.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::screen_kit {

// Where a lookup screen runs: the window it asks for redraws and the
// window's task pool for its requests; both outlive the screen.
struct LookupHost {
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;
};

}  // namespace qb::screen_kit
