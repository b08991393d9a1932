#include <time.h>

#include <fmt/format.h>

#include "internal/store/sqlite_store.h"

namespace qb::store {
namespace {

// UTC in the form datetime('now') stores, so that text comparison orders the
// cut-off against stored times.
std::string SqliteTimeText(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace

Status SQLiteStore::PruneOldData(const Context& ctx, std::chrono::seconds retention) {
  const std::string cutoff = SqliteTimeText(std::chrono::system_clock::now() - retention);
  struct Step {
    const char* sql;
    const char* failure;
    const char* logged;
  };
  static constexpr Step kSteps[] = {
      {"DELETE FROM events_log WHERE created_at < ?", "prune events_log", "pruned events_log"},
      {"DELETE FROM print_jobs WHERE status IN ('printed', 'failed', 'skipped') AND created_at < ?",
       "prune print_jobs", "pruned print_jobs"},
      {"DELETE FROM printed_keys WHERE printed_at < ?", "prune printed_keys", "pruned printed_keys"},
  };
  for (const Step& step : kSteps) {
    auto deleted = Exec(ctx, step.sql, cutoff);
    if (!deleted) return FailWrap(deleted.error(), step.failure);
    if (deleted->rows_affected > 0) logger_.Info(step.logged, {{"deleted", deleted->rows_affected}});
  }
  return Ok();
}

}  // namespace qb::store
