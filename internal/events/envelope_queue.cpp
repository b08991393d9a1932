/*
 * Implements a ring buffer under one mutex, with ready_ waking consumers and room_ waking
 * producers. The queued envelopes fill size_ slots from head_ on, wrapping at the end.
 */
#include "internal/events/envelope_queue.h"

#include <utility>

namespace qb::events {

EnvelopeQueue::EnvelopeQueue(std::size_t capacity) : slots_(capacity) {}

bool EnvelopeQueue::TryPush(Envelope&& envelope) {
  {
    std::lock_guard lock(mu_);
    if (size_ == slots_.size()) return false;
    // With 4 slots, head_ 3 and size_ 2, the next envelope goes to slot (3 + 2) % 4 = 1.
    slots_[(head_ + size_) % slots_.size()].emplace(std::move(envelope));
    ++size_;
  }
  ready_.notify_one();
  return true;
}

Status EnvelopeQueue::Push(const Context& waiting, Envelope&& envelope) {
  // The lock orders the wake-up after the check in the wait.
  Context::Registration wake = waiting.OnDone([this] {
    std::lock_guard lock(mu_);
    room_.notify_all();
  });
  {
    std::unique_lock lock(mu_);
    room_.wait(lock, [&] { return size_ < slots_.size() || released_ || waiting.Done(); });
    // Release wins over both free room and an ended context.
    if (released_) return Fail("stopped");
    // An ended context refuses the envelope even when there is room.
    if (Status running = waiting.Check(); !running) return running;
    slots_[(head_ + size_) % slots_.size()].emplace(std::move(envelope));
    ++size_;
  }
  ready_.notify_one();
  return Ok();
}

std::optional<Envelope> EnvelopeQueue::Pop() {
  std::unique_lock lock(mu_);
  ready_.wait(lock, [this] { return size_ > 0 || released_; });
  if (size_ == 0) return std::nullopt;
  std::optional<Envelope> envelope = std::move(slots_[head_]);
  // A moved-from optional still holds a value; reset destroys what is left of it.
  slots_[head_].reset();
  head_ = (head_ + 1) % slots_.size();
  --size_;
  lock.unlock();
  room_.notify_one();
  return envelope;
}

void EnvelopeQueue::Release() {
  {
    std::lock_guard lock(mu_);
    released_ = true;
  }
  ready_.notify_all();
  room_.notify_all();
}

}  // namespace qb::events
