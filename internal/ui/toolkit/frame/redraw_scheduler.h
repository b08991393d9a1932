#pragma once

#include <optional>

#include "internal/clock/clock.h"

namespace qb::toolkit {

// Decides when the next frame is drawn: at once after an invalidation, else
// at the earliest requested deadline, else never. A window at rest draws
// nothing. UI thread only.
class RedrawScheduler {
 public:
  void Invalidate() { now_ = true; }
  void InvalidateAt(clock::SteadyTime when) {
    if (!deadline_ || when < *deadline_) deadline_ = when;
  }

  bool Due(clock::SteadyTime now) const { return now_ || (deadline_ && *deadline_ <= now); }
  // Whether the next frame was asked for at once (input, a change), rather
  // than only by a deadline.
  bool Invalidated() const { return now_; }
  // The earliest time a frame is due; none while at rest.
  std::optional<clock::SteadyTime> Next() const {
    if (now_) return clock::SteadyTime::min();
    return deadline_;
  }

  // A frame starts: what it answers is cleared; the frame asks again for
  // what it still needs.
  void FrameStarted() {
    now_ = false;
    deadline_.reset();
  }

 private:
  bool now_ = true;  // the first frame
  std::optional<clock::SteadyTime> deadline_;
};

}  // namespace qb::toolkit
