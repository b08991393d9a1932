#pragma once

#include <chrono>

#include "internal/clock/backoff.h"
#include "internal/clock/clock.h"
#include "internal/wsx/conn.h"

namespace qb::wsx {

// The wait before the next dial of a connection that keeps being retried:
// `min` after the first failed attempt, doubling after every further short
// one up to `max`; an attempt that lived `reset_after` or longer (dial
// included) was a working connection, so the wait after it is `min` again.
class ReconnectBackoff {
 public:
  ReconnectBackoff(clock::Duration min, clock::Duration max, clock::Duration reset_after)
      : backoff_{.Base = min, .Cap = max}, resetAfter_(reset_after) {}

  // The wait after an attempt that lasted `lived`.
  clock::Duration AfterAttempt(clock::Duration lived) {
    failures_ = lived >= resetAfter_ ? 1 : failures_ + 1;
    return backoff_.After(failures_);
  }

 private:
  clock::Backoff backoff_;
  clock::Duration resetAfter_;
  int failures_ = 0;
};

// The back-off of the till's push channels: 1 s at first, doubling up to 5
// minutes, and 1 s again after a connection that lived a minute.
inline ReconnectBackoff PushChannelBackoff() {
  using namespace std::chrono_literals;
  return ReconnectBackoff(1s, 300s, 60s);
}

// The bounds of the till's push channels: 15 s for each dial stage, and a
// connection on which nothing at all arrives for 90 s has died (a ping goes
// out after 45 s of quiet).
inline constexpr Timeouts kPushChannelTimeouts{.dial_stage = std::chrono::seconds(15),
                                               .idle = std::chrono::seconds(90)};

// How often the till's push channels send their heartbeat.
inline constexpr clock::Duration kHeartbeatInterval = std::chrono::seconds(30);

}  // namespace qb::wsx
