/*
 * Keeps a failure count and a due time for each row whose send failed. A row without an entry is
 * due, so forgetting a row both frees it and restarts its delays.
 */
#include "internal/offline_sync/retry_backoff.h"

namespace qb::offline_sync {

bool RetryBackoff::Due(std::string_view id, clock::SteadyTime now) const {
  const auto row = rows_.find(id);
  return row == rows_.end() || row->second.due <= now;
}

void RetryBackoff::Failed(std::string_view id, clock::SteadyTime passStart) {
  auto row = rows_.find(id);
  if (row == rows_.end()) row = rows_.emplace(std::string(id), Waiting{}).first;
  Waiting& waiting = row->second;
  ++waiting.failures;
  // Counted from the pass's start: with the default delays, a third failure in a row is due 8
  // minutes after it.
  waiting.due = passStart + delays_.After(waiting.failures);
}

void RetryBackoff::Forget(std::string_view id) {
  if (const auto row = rows_.find(id); row != rows_.end()) rows_.erase(row);
}

std::optional<clock::SteadyTime> RetryBackoff::NextDue(clock::SteadyTime now) const {
  std::optional<clock::SteadyTime> next;
  for (const auto& [id, waiting] : rows_) {
    // Rows already due are skipped, so the result lies strictly after `now`.
    if (waiting.due > now && (!next || waiting.due < *next)) next = waiting.due;
  }
  return next;
}

}  // namespace qb::offline_sync
