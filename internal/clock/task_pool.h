#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/task_runner.h"

namespace qb::clock {

extern const Error ErrPoolFull;     // "task pool full"
extern const Error ErrPoolStopped;  // "task pool stopped"

// A fixed set of worker threads taking tasks from a bounded queue in the order
// they were submitted. A task that throws ends the process, as any unguarded
// background task does.
class TaskPool final : public TaskRunner {
 public:
  // At least one worker and room for at least one waiting task; smaller
  // values are taken as 1.
  TaskPool(std::size_t workers, std::size_t queue_capacity);
  // Stop().
  ~TaskPool() override;
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // ErrPoolFull when `queue_capacity` tasks are already waiting for a worker,
  // ErrPoolStopped once Stop has begun.
  [[nodiscard]] Status Submit(Task task) override;

  // Refuses new tasks, lets the workers finish every task already accepted
  // and joins them. Safe to call more than once and from several threads;
  // never from one of the pool's own tasks.
  void Stop();

 private:
  void Work();

  const std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_.
  std::deque<Task> queue_;
  bool stopping_ = false;

  std::mutex join_mu_;  // one Stop joins, the others wait for it
  std::vector<std::jthread> workers_;
};

}  // namespace qb::clock
