#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace qb::updater {

// Background tasks, each on its own thread, counted until they end. Once
// closed the group refuses new tasks, so that a bus handler still running
// after the module stopped cannot start one.
class TaskGroup {
 public:
  TaskGroup() = default;
  // Close.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts the task; false (and nothing runs) when the group is closed or no
  // thread can be had.
  bool Go(std::function<void()> task);
  // Refuses new tasks and waits for the running ones.
  void Close();
  // Accepts tasks again.
  void Open();

 private:
  void Done();

  std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;
  bool closed_ = false;
};

}  // namespace qb::updater
