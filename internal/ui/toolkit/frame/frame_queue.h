#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "internal/clock/task_runner.h"

namespace qb::toolkit {

// Work handed to the UI thread: tasks submitted from any thread run at the
// start of the next frame, in order, and submitting wakes the window.
class FrameQueue final : public clock::TaskRunner {
 public:
  // `wake` is called after each submit, from the submitting thread.
  explicit FrameQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // Never fails: the UI thread drains the queue every frame.
  Status Submit(clock::Task task) override;

  // UI thread: runs what was submitted before this call.
  void RunPending();
  bool HasPending() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mu_;
  std::vector<clock::Task> tasks_;  // guarded by mu_
};

}  // namespace qb::toolkit
