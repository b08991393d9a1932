#include "internal/base/deadline_timer.h"

#include <thread>

namespace qb::detail {

DeadlineTimer& DeadlineTimer::Shared() {
  // Never destroyed: contexts may outlive every static, and their deadlines
  // are removed from here as they go.
  static DeadlineTimer* const timer = new DeadlineTimer;
  return *timer;
}

DeadlineTimer::DeadlineTimer() {
  std::thread([this] { Run(); }).detach();
}

DeadlineTimer::Handle DeadlineTimer::Add(Clock::time_point when, std::function<void()> expire) {
  Handle handle{.when = when};
  bool earliest = false;
  {
    std::lock_guard lock(mu_);
    handle.id = ++last_id_;
    auto [it, added] = pending_.emplace(std::pair{when, handle.id}, std::move(expire));
    earliest = it == pending_.begin();
  }
  if (earliest) cv_.notify_one();
  return handle;
}

void DeadlineTimer::Remove(const Handle& handle) {
  std::function<void()> dropped;  // destroyed after the lock is released: it may own anything
  bool earliest = false;
  {
    std::lock_guard lock(mu_);
    auto it = pending_.find({handle.when, handle.id});
    if (it == pending_.end()) return;
    earliest = it == pending_.begin();
    dropped = std::move(it->second);
    pending_.erase(it);
  }
  // The thread re-arms for the next deadline now, while the process is busy
  // anyway, rather than waking later for one that is gone.
  if (earliest) cv_.notify_one();
}

void DeadlineTimer::Run() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (pending_.empty()) {
      cv_.wait(lock);
      continue;
    }
    const Clock::time_point first = pending_.begin()->first.first;
    if (Clock::now() < first) {
      cv_.wait_until(lock, first);
      continue;
    }
    std::function<void()> expire = std::move(pending_.begin()->second);
    pending_.erase(pending_.begin());
    lock.unlock();
    expire();
    expire = nullptr;
    lock.lock();
  }
}

}  // namespace qb::detail
