#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/storetime/zone.h"

namespace qb::storetime {

// The machine's zone as Zone::Local() gives it, looked up again only when it
// may have changed. TZ is compared on every call, so a change to it counts at
// once; the system's zone (what /etc/localtime links to, a path resolved on
// every look-up) is read again only once `recheck` has passed since it was
// last read, as a change of the machine's zone is rare and needs no sooner
// notice. Safe to call from any thread.
class LocalZone {
 public:
  struct Sources {
    std::function<Zone(std::string_view tz)> named_by_tz;        // the zone a set TZ names
    std::function<Zone()> system;                                // the system's zone, for an unset TZ
    std::function<std::chrono::steady_clock::time_point()> now;  // read only while TZ is unset
  };

  LocalZone(Sources sources, std::chrono::steady_clock::duration recheck);

  // The zone for TZ's value `tz`, null when TZ is unset.
  Zone Get(const char* tz);

 private:
  const Sources sources_;
  const std::chrono::steady_clock::duration recheck_;

  std::mutex mu_;
  std::optional<std::string> tz_;  // the TZ value tz_zone_ was looked up for; guarded by mu_
  Zone tz_zone_ = Zone::UTC();     // guarded by mu_
  std::optional<std::chrono::steady_clock::time_point> system_read_at_;  // guarded by mu_
  Zone system_zone_ = Zone::UTC();                                       // guarded by mu_
};

}  // namespace qb::storetime
