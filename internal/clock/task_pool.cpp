/*
 * Workers take tasks from one queue under mu_ and run them with the lock released. Stop only
 * raises a flag and wakes them; each worker leaves once it finds the queue empty, which is how
 * accepted tasks still get run.
 */
#include "internal/clock/task_pool.h"

#include <algorithm>

namespace qb::clock {

const Error ErrPoolFull = Error::Sentinel("task pool full");
const Error ErrPoolStopped = Error::Sentinel("task pool stopped");

namespace {

// An exception leaving a noexcept function ends the process.
void Invoke(Task& task) noexcept { task(); }

}  // namespace

TaskPool::TaskPool(std::size_t workers, std::size_t queue_capacity) : capacity_(std::max<std::size_t>(queue_capacity, 1)) {
  workers = std::max<std::size_t>(workers, 1);
  workers_.reserve(workers);
  // A worker may run before the loop ends; it uses only members declared ahead of workers_, which
  // are already built.
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

TaskPool::~TaskPool() { Stop(); }

Status TaskPool::Submit(Task task) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return Fail(ErrPoolStopped);
    if (queue_.size() >= capacity_) return Fail(ErrPoolFull);
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
  return Ok();
}

void TaskPool::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Taken after mu_ is released, because the workers need mu_ to drain the queue. A second Stop
  // waits here and then finds no thread joinable.
  std::lock_guard joining(join_mu_);
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void TaskPool::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Invoke(task);
    // Destroys what the task holds before the lock is taken again, so a destructor there may call
    // Submit without deadlock.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace qb::clock
