/*
 * Writes a job's state to the table the record names, with one UPDATE for each call. The table
 * name is formatted into the SQL because a name cannot be a bound parameter, so it must be a fixed
 * one; the values are bound. The caller supplies both connection and time.
 */
#include "internal/modules/print/jobs/spooler_table.h"

#include <fmt/format.h>

#include "internal/timetext/timetext.h"

namespace qb::print::detail {

Result<bool> SpoolerTable::MarkOutcome(store::Querier& db, const Context& ctx, std::string_view id,
                                       std::string_view status, std::string_view reason,
                                       SpoolerRows::Time now) const {
  auto changed = db.Exec(ctx, fmt::format("UPDATE {} SET status = ?, last_error = ?, updated_at = ? WHERE id = ?", Name),
                         status, reason, timetext::FormatSQLite(now), id);
  if (!changed) return FailWrap(changed.error(), fmt::format("mark {} job {}", Name, status));
  // False means that no row has this ID, which is not an error.
  return changed->rows_affected > 0;
}

Status SpoolerTable::MarkRetained(store::Querier& db, const Context& ctx, std::string_view id,
                                  std::string_view reason, SpoolerRows::Time due, SpoolerRows::Time now) const {
  auto retained = db.Exec(
      ctx,
      fmt::format("UPDATE {} SET status = ?, next_retry_at = ?, last_error = ?, updated_at = ? WHERE id = ?", Name),
      Retrying, timetext::FormatSQLite(due), reason.empty() ? store::Value() : store::Value(reason),
      timetext::FormatSQLite(now), id);
  if (!retained) return FailWrap(retained.error(), fmt::format("retain {} job", Name));
  return Ok();
}

Status SpoolerTable::MakeDue(store::Querier& db, const Context& ctx, std::string_view id,
                             SpoolerRows::Time now) const {
  // The status condition leaves a job alone once it is no longer retrying; changing no row still
  // returns Ok.
  auto due = db.Exec(ctx, fmt::format("UPDATE {} SET next_retry_at = ? WHERE id = ? AND status = ?", Name),
                     timetext::FormatSQLite(now), id, Retrying);
  if (!due) return FailWrap(due.error(), fmt::format("make {} job due", Name));
  return Ok();
}

}  // namespace qb::print::detail
