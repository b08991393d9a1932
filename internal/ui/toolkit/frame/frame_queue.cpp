/*
 * Tasks are appended under a mutex and later taken out as one batch.
 */
#include "internal/ui/toolkit/frame/frame_queue.h"

namespace qb::toolkit {

Status FrameQueue::Submit(clock::Task task) {
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
  }
  if (wake_) wake_();
  return Ok();
}

void FrameQueue::RunPending() {
  std::vector<clock::Task> tasks;
  {
    std::lock_guard lock(mu_);
    // The batch runs unlocked, so a task may call Submit; what it adds waits for the next call.
    tasks.swap(tasks_);
  }
  for (clock::Task& task : tasks) task();
}

bool FrameQueue::HasPending() const {
  std::lock_guard lock(mu_);
  return !tasks_.empty();
}

}  // namespace qb::toolkit
