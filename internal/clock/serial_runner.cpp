/*
 * Queues tasks in a Line and has the other runner run one drain, which takes them in turn. The
 * drain shares ownership of the Line and never touches the SerialRunner.
 */
#include "internal/clock/serial_runner.h"

#include <utility>

namespace qb::clock {

Status SerialRunner::Submit(clock::Task task) {
  {
    std::lock_guard lock(line_->mu);
    line_->waiting.push_back(std::move(task));
    if (line_->running) return Ok();
    line_->running = true;
  }
  Status started = runner_.Submit([line = line_] { drain(line); });
  if (!started) {
    std::lock_guard lock(line_->mu);
    line_->waiting.pop_back();
    line_->running = false;
  }
  return started;
}

void SerialRunner::drain(const std::shared_ptr<Line>& line) {
  for (;;) {
    clock::Task next;
    {
      std::lock_guard lock(line->mu);
      if (line->waiting.empty()) {
        // Cleared under the lock that saw the queue empty, so a task submitted at that moment is
        // either taken here or starts a new drain.
        line->running = false;
        return;
      }
      next = std::move(line->waiting.front());
      line->waiting.pop_front();
    }
    // Called without the lock, so a task may itself submit another.
    next();
  }
}

}  // namespace qb::clock
