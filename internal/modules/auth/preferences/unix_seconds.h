#pragma once

#include <chrono>
#include <cstdint>

#include "internal/clock/clock.h"

namespace qb::auth {

// The sign-in tables keep their times as integer Unix seconds.
inline std::int64_t UnixSeconds(clock::SystemTime time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace qb::auth
