/*
 * Converts job times between SQLite text and optional time points.
 */
#include "internal/modules/print/jobs/job_time.h"

#include "internal/timetext/timetext.h"

namespace qb::print {

[[nodiscard]] Result<std::optional<JobTime>> ReadJobTime(std::string_view column, const std::optional<std::string>& text) {
  // The prefix test also takes a zero time with text after it, such as "0001-01-01
  // 00:00:00+00:00", before the parser sees it.
  if (!text || text->empty() || text->starts_with(kZeroJobTime)) return std::optional<JobTime>();
  auto parsed = timetext::ParseSQLite(*text);
  if (!parsed) return FailWrap(parsed.error(), column);
  return std::optional<JobTime>(*parsed);
}

std::string RetryTimeText(const std::optional<JobTime>& time) {
  return time ? timetext::FormatSQLite(*time) : std::string(kZeroJobTime);
}

}  // namespace qb::print
