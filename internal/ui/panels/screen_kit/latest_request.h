#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "internal/base/context.h"

namespace qb::screen_kit {

// A lookup's outcome: the reply, or the text its screen shows.
template <typename Reply>
using LookupOutcome = std::expected<Reply, std::string>;

// The newest of a screen's overlapping requests. The frame starts each one
// with a generation number and a context of its own, cancelling the one
// before, so that a burst of typing keeps at most two in flight; a request
// that finishes stages its outcome only while it is still the newest, and
// the next frame takes it up. Shared with the requests under way, which may
// outlive the screen.
template <typename Reply>
class LatestRequest {
 public:
  struct Ticket {
    std::uint64_t generation = 0;
    qb::Context ctx;
  };

  LatestRequest() = default;
  LatestRequest(const LatestRequest&) = delete;
  LatestRequest& operator=(const LatestRequest&) = delete;
  ~LatestRequest() { CancelRunning(); }

  // Frame thread.
  Ticket Start() {
    CancelRunning();
    auto [ctx, cancel] = qb::WithCancel(qb::Context::Background());
    cancel_ = std::move(cancel);
    std::lock_guard lock(mu_);
    return {++generation_, std::move(ctx)};
  }

  // Any thread: keeps the outcome only when no newer request has started.
  void Finish(std::uint64_t generation, LookupOutcome<Reply> outcome) {
    std::lock_guard lock(mu_);
    if (generation != generation_) return;
    pending_ = Pending{generation, std::move(outcome)};
  }

  // Frame thread: the staged outcome of the newest request, once.
  std::optional<LookupOutcome<Reply>> Take() {
    std::lock_guard lock(mu_);
    std::optional<Pending> pending = std::exchange(pending_, std::nullopt);
    if (!pending || pending->generation != generation_) return std::nullopt;
    return std::move(pending->outcome);
  }

 private:
  struct Pending {
    std::uint64_t generation;
    LookupOutcome<Reply> outcome;
  };

  void CancelRunning() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

  qb::CancelFunc cancel_;  // frame thread: the newest request's
  std::mutex mu_;
  std::uint64_t generation_ = 0;    // guarded by mu_
  std::optional<Pending> pending_;  // guarded by mu_
};

}  // namespace qb::screen_kit
