#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "internal/base/context.h"

namespace qb::imagecache {

// The bytes that decodes may hold at once: a decode reserves what it will
// allocate before it starts and waits while that would go past the limit.
// Any thread.
class DecodeBudget {
 public:
  // Hands its bytes back when it goes.
  class Reservation {
   public:
    Reservation(Reservation&& other) noexcept : budget_(std::exchange(other.budget_, nullptr)), bytes_(other.bytes_) {}
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();

   private:
    friend class DecodeBudget;
    Reservation(DecodeBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    DecodeBudget* budget_;
    std::size_t bytes_;
  };

  explicit DecodeBudget(std::size_t limit) : limit_(limit) {}

  // Waits until `bytes` fit; none when they never can (more than the limit)
  // or the context ends first.
  std::optional<Reservation> Reserve(const Context& ctx, std::size_t bytes);

  std::size_t Limit() const { return limit_; }
  // The most bytes reserved at once so far.
  std::size_t Peak() const;

 private:
  void Release(std::size_t bytes);

  const std::size_t limit_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::size_t inFlight_ = 0;  // guarded by mu_
  std::size_t peak_ = 0;      // guarded by mu_
};

}  // namespace qb::imagecache
