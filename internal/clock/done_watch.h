#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "internal/base/context.h"

namespace qb::clock::detail {

// Wakes the waiters of `owner->cv` when a context ends, for waits that also
// wait for something else. Ended() is read under `owner->mu`; asking the
// context itself there could end it (a passed deadline) and run this very
// callback, which takes `owner->mu`. The callback may run after the watch is
// gone, so it keeps what it touches alive. Construct it without holding
// `owner->mu`: on an ended context the callback runs at once.
class DoneWatch {
 public:
  template <typename Owner>
  DoneWatch(const Context& ctx, std::shared_ptr<Owner> owner) {
    registration_ = ctx.OnDone([ended = ended_, owner = std::move(owner)] {
      {
        std::lock_guard lock(owner->mu);
        ended->store(true);
      }
      owner->cv.notify_all();
    });
  }

  bool Ended() const { return ended_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
  Context::Registration registration_;
};

}  // namespace qb::clock::detail
