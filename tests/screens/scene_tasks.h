#pragma once

#include <deque>

#include "internal/clock/task_runner.h"

namespace qb::screens {

// The screen's tasks: run at once, on the frame that hands them over, or
// held for good while the scene shows work under way.
class SceneTasks final : public clock::TaskRunner {
 public:
  explicit SceneTasks(bool hold) : hold_(hold) {}
  Status Submit(clock::Task task) override {
    if (hold_) {
      held_.push_back(std::move(task));
    } else {
      task();
    }
    return Ok();
  }
  void Hold(bool hold) { hold_ = hold; }
  // Runs what was held, in order.
  void RunHeld() {
    for (; !held_.empty(); held_.pop_front()) held_.front()();
  }

 private:
  bool hold_;
  std::deque<clock::Task> held_;
};

}  // namespace qb::screens
