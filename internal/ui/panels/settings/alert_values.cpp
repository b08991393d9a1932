#include "internal/ui/panels/settings/alert_values.h"

#include <cmath>
#include <limits>

namespace qb::settings {
namespace {

// 0.29 * 100 is 28.999...: without the nudge a value written from 29 would
// come back as 28.
constexpr double kPercentNudge = 1e-9;

int Clamped(std::int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace

int VolumeShown(double stored) {
  const double percent = std::floor(stored * 100 + kPercentNudge);
  if (!(percent >= 1)) return kVolumeDefault;  // zero, negative or not a number
  if (percent > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(percent);
}

double VolumeWritten(int shown) { return shown / 100.0; }

int RepeatShown(std::int64_t stored) { return stored < 0 ? 0 : Clamped(stored); }

std::int64_t RepeatWritten(int shown) { return shown == 0 ? -1 : shown; }

int PollShown(std::int64_t stored) { return stored < kPollMin ? kPollDefault : Clamped(stored); }

}  // namespace qb::settings
