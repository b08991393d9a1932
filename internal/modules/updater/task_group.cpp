#include "internal/modules/updater/task_group.h"

#include <system_error>
#include <thread>
#include <utility>

namespace qb::updater {

TaskGroup::~TaskGroup() { Close(); }

bool TaskGroup::Go(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    ++running_;
  }
  try {
    std::thread([this, task = std::move(task)] {
      task();
      Done();
    }).detach();
  } catch (const std::system_error&) {
    Done();  // no thread to be had: the task is dropped
    return false;
  }
  return true;
}

void TaskGroup::Done() {
  // Notified under the lock: once Close sees zero, the finished thread no
  // longer touches the group.
  std::lock_guard lock(mu_);
  if (--running_ == 0) idle_.notify_all();
}

void TaskGroup::Close() {
  std::unique_lock lock(mu_);
  closed_ = true;
  idle_.wait(lock, [this] { return running_ == 0; });
}

void TaskGroup::Open() {
  std::lock_guard lock(mu_);
  closed_ = false;
}

}  // namespace qb::updater
