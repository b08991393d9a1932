#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "internal/base/error.h"
#include "internal/clock/task_runner.h"

namespace qb::clock {

extern const Error ErrGroupClosed;  // "task group closed"

// Starts every task at once on a thread of its own, and counts it until it
// ends, so that the owner can wait for what still runs before it tears down
// what the tasks use. Once closed the group refuses new tasks: a bus handler
// still running after its owner stopped cannot start one. A task that throws
// ends the process, as any unguarded background task does.
class TaskGroup final : public TaskRunner {
 public:
  TaskGroup() = default;
  // Close().
  ~TaskGroup() override;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // ErrGroupClosed once closed; an error naming the cause when no thread can
  // be had. Either way nothing runs.
  [[nodiscard]] Status Submit(Task task) override;
  // Refuses new tasks and waits for the running ones. Called from one of the
  // group's own tasks it only refuses: a task cannot wait for itself, nor for
  // another that may be waiting for it.
  void Close();
  // Accepts tasks again.
  void Open();

 private:
  void Finished();

  std::mutex mu_;
  std::condition_variable idle_;
  // Guarded by mu_.
  std::set<std::thread::id> running_;
  bool closed_ = false;
};

// Starts every task at once on a thread of its own and leaves it running:
// for a task that tells its owner of its end by a signal of its own.
class DetachedThreads final : public TaskRunner {
 public:
  // An error naming the cause when no thread can be had.
  [[nodiscard]] Status Submit(Task task) override;
};

}  // namespace qb::clock
