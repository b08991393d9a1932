/*
 * Counts the bytes reserved by running decodes under one mutex, and parks callers on a condition
 * variable until a returned reservation or an ended context wakes them to check again.
 */
#include "internal/ui/imagecache/decode_budget.h"

#include <algorithm>

namespace qb::imagecache {

DecodeBudget::Reservation::~Reservation() {
  if (budget_ != nullptr) budget_->Release(bytes_);
}

std::optional<DecodeBudget::Reservation> DecodeBudget::Reserve(const Context& ctx, std::size_t bytes) {
  if (bytes > limit_) return std::nullopt;
  // The wait also ends with the context.
  auto wake = ctx.OnDone([this] {
    // Taking the lock keeps the notification from falling between a waiter's check of the context
    // and its going to sleep, where it would be lost.
    std::lock_guard lock(mu_);
    freed_.notify_all();
  });
  std::unique_lock lock(mu_);
  freed_.wait(lock, [&] { return ctx.Done() || inFlight_ + bytes <= limit_; });
  if (ctx.Done()) return std::nullopt;
  inFlight_ += bytes;
  peak_ = std::max(peak_, inFlight_);
  return Reservation(this, bytes);
}

std::size_t DecodeBudget::Peak() const {
  std::lock_guard lock(mu_);
  return peak_;
}

void DecodeBudget::Release(std::size_t bytes) {
  {
    std::lock_guard lock(mu_);
    inFlight_ -= bytes;
  }
  freed_.notify_all();
}

}  // namespace qb::imagecache
