/*
 * Passes readings through a bounded queue under one mutex, from TryPush and End on the driver's
 * side to Next on the sender's.
 */
#include "internal/scale/reading_queue.h"

namespace qb::scale {

bool ReadingQueue::TryPush(const WeightReading& reading) {
  {
    std::lock_guard lock(mu_);
    if (ended_ || readings_.size() >= capacity_) return false;
    readings_.push_back(reading);
  }
  ready_.notify_one();
  return true;
}

void ReadingQueue::End(Error error) {
  {
    std::lock_guard lock(mu_);
    if (ended_) return;
    ended_.emplace(std::move(error));
  }
  ready_.notify_one();
}

std::optional<ReadingQueue::Item> ReadingQueue::Next(const Context& ctx) {
  auto wake = ctx.OnDone([this] {
    // Taking the lock keeps the wake-up from falling between Next's check and its wait, where it
    // would be lost.
    std::lock_guard lock(mu_);
    ready_.notify_all();
  });
  std::unique_lock lock(mu_);
  ready_.wait(lock, [&] { return ctx.Done() || !readings_.empty() || ended_; });
  if (ctx.Done()) return std::nullopt;
  // Readings go before the end error, which stays set for later calls.
  if (!readings_.empty()) {
    WeightReading next = std::move(readings_.front());
    readings_.pop_front();
    return next;
  }
  return *ended_;
}

}  // namespace qb::scale
