#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "internal/clock/task_runner.h"

namespace qb::clock {

// Runs its tasks one at a time, in the order they were submitted, on another
// runner: a task starts only once the one before it has returned. The tasks
// under way keep what they need, so the runner may go before they end.
class SerialRunner final : public clock::TaskRunner {
 public:
  explicit SerialRunner(clock::TaskRunner& runner) : runner_(runner) {}

  // Fails, and the task is dropped, only when nothing runs and the other
  // runner refuses to start the line.
  [[nodiscard]] Status Submit(clock::Task task) override;

 private:
  struct Line {
    std::mutex mu;
    std::deque<clock::Task> waiting;  // guarded by mu
    bool running = false;             // guarded by mu
  };
  // Runs the waiting tasks until none is left.
  static void drain(const std::shared_ptr<Line>& line);

  clock::TaskRunner& runner_;
  std::shared_ptr<Line> line_ = std::make_shared<Line>();
};

}  // namespace qb::clock
