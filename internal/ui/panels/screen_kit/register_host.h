#pragma once

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::screen_kit {

// Where the register runs: the window it draws in and whose frame queue
// hands results to its frames, the window's task pool for blocking work, and
// the clock of its timers. All of it outlives the screen.
struct RegisterHost {
  toolkit::WindowHost* window = nullptr;
  clock::TaskRunner* tasks = nullptr;
  clock::Clock* clock = nullptr;
};

}  // namespace qb::screen_kit
