#include "internal/ui/panels/print/common/time_ago.h"

#include <fmt/format.h>

namespace qb::print_panels {

std::string TimeAgo(std::chrono::system_clock::time_point then, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // The zero time of an unreadable stamp lies centuries back: the difference
  // is taken in seconds so that it cannot overflow.
  const auto elapsed = floor<seconds>(now) - floor<seconds>(then);
  if (elapsed < minutes(1)) return "just now";
  if (elapsed < hours(1)) return fmt::format("{} min ago", duration_cast<minutes>(elapsed).count());
  const auto wholeHours = duration_cast<hours>(elapsed).count();
  if (elapsed < hours(24)) return fmt::format("{} hr ago", wholeHours);
  return fmt::format("{} days ago", wholeHours / 24);
}

}  // namespace qb::print_panels
