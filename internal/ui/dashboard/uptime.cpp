/*
 * Formats a duration by integer arithmetic on whole seconds, with the largest unit reached
 * choosing the format.
 */
#include "internal/ui/dashboard/uptime.h"

#include <fmt/format.h>

namespace qb::dashboard {

std::string CompactDuration(std::chrono::nanoseconds d) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (seconds <= 0) return "0s";
  const auto h = seconds / 3600;
  // For 3605 s, 60 % 60 leaves 0 minutes, giving 1h0m5s.
  const auto m = seconds / 60 % 60;
  const auto s = seconds % 60;
  if (h > 0) return fmt::format("{}h{}m{}s", h, m, s);
  if (m > 0) return fmt::format("{}m{}s", m, s);
  return fmt::format("{}s", s);
}

}  // namespace qb::dashboard
