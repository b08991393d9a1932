/*
 * Deletes rows older than a retention period from three tables in turn, one statement each, and
 * logs the count where rows went.
 */
#include "internal/store/sqlite_store.h"
#include "internal/timetext/timetext.h"

namespace qb::store {

// With now at 31 March 12:00 and 30 days of retention, the cut-off is 1 March 12:00; a row stamped
// exactly then stays.
Status SQLiteStore::PruneOldData(const Context& ctx, std::chrono::system_clock::time_point now,
                                 std::chrono::seconds retention) {
  // In the form datetime('now') stores, so that text comparison orders the
  // cut-off against stored times.
  const std::string cutoff = timetext::FormatSQLite(now - retention);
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
    // Later steps are skipped; what earlier ones deleted is not restored here.
    if (!deleted) return FailWrap(deleted.error(), step.failure);
    if (deleted->rows_affected > 0) logger_.Info(step.logged, {{"deleted", deleted->rows_affected}});
  }
  return Ok();
}

}  // namespace qb::store
