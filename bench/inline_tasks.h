#pragma once

#include "internal/clock/task_runner.h"

namespace qb::bench {

// Runs each task at once, on the frame that hands it over.
class InlineTasks final : public clock::TaskRunner {
 public:
  Status Submit(clock::Task task) override {
    task();
    return Ok();
  }
};

}  // namespace qb::bench
