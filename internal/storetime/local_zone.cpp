/*
 * Keeps two cached zones under one lock, one renewed when TZ's value differs, the other by age.
 */
#include "internal/storetime/local_zone.h"

#include <utility>

namespace qb::storetime {

LocalZone::LocalZone(Sources sources, std::chrono::steady_clock::duration recheck)
    : sources_(std::move(sources)), recheck_(recheck) {}

Zone LocalZone::Get(const char* tz) {
  std::lock_guard lock(mu_);
  if (tz != nullptr) {
    if (tz_ != tz) {
      // Looked up before tz_ is recorded, so a look-up that throws is tried again next time.
      tz_zone_ = sources_.named_by_tz(tz);
      tz_ = tz;
    }
    return tz_zone_;
  }
  const auto now = sources_.now();
  if (!system_read_at_ || now - *system_read_at_ >= recheck_) {
    system_zone_ = sources_.system();
    system_read_at_ = now;
  }
  return system_zone_;
}

}  // namespace qb::storetime
