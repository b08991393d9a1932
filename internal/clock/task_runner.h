#pragma once

#include <functional>

#include "internal/base/error.h"

namespace qb::clock {

using Task = std::move_only_function<void()>;

// Where background work is handed, so that tests can run it their own way.
// TaskPool bounds the threads for tasks that come in numbers; TaskGroup gives
// each task a thread of its own, for loops and one-off tasks.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Accepts `task` to run on another thread, or fails at once; never blocks.
  [[nodiscard]] virtual Status Submit(Task task) = 0;
};

}  // namespace qb::clock
