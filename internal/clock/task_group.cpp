#include "internal/clock/task_group.h"

#include <system_error>
#include <utility>

namespace qb::clock {

const Error ErrGroupClosed = Error::Sentinel("task group closed");

namespace {

// The detached thread's ID, for the group to know its own tasks by.
Result<std::thread::id> StartDetached(Task task) {
  try {
    std::thread thread(std::move(task));
    std::thread::id id = thread.get_id();
    thread.detach();
    return id;
  } catch (const std::system_error& e) {
    return Fail(std::string("start task: ") + e.what());
  }
}

}  // namespace

TaskGroup::~TaskGroup() { Close(); }

Status TaskGroup::Submit(Task task) {
  // Held while the thread starts, so that it is counted before it can finish.
  std::lock_guard lock(mu_);
  if (closed_) return Fail(ErrGroupClosed);
  auto started = StartDetached([this, task = std::move(task)]() mutable {
    task();
    // What the task holds goes before Close can return: the owner may then
    // tear down what those captures still touch as they go.
    task = nullptr;
    Finished();
  });
  if (!started) return Fail(started.error());
  running_.insert(*started);
  return Ok();
}

void TaskGroup::Finished() {
  // Notified under the lock: once Close sees no task, the finished thread no
  // longer touches the group.
  std::lock_guard lock(mu_);
  running_.erase(std::this_thread::get_id());
  idle_.notify_all();
}

void TaskGroup::Close() {
  std::unique_lock lock(mu_);
  closed_ = true;
  if (running_.contains(std::this_thread::get_id())) return;
  idle_.wait(lock, [this] { return running_.empty(); });
}

void TaskGroup::Open() {
  std::lock_guard lock(mu_);
  closed_ = false;
}

Status DetachedThreads::Submit(Task task) {
  auto started = StartDetached(std::move(task));
  if (!started) return Fail(started.error());
  return Ok();
}

}  // namespace qb::clock
