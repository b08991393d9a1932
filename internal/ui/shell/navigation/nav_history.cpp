/*
 * Keeps the shown IDs in a deque with pos_ on the current one; Record cuts and appends, while Back
 * and Forward move pos_ alone.
 */
#include "internal/ui/shell/navigation/nav_history.h"

namespace qb::shell {

void NavHistory::Record(std::string_view id) {
  if (pos_ >= 0 && pos_ < Last()) entries_.resize(static_cast<std::size_t>(pos_) + 1);
  if (pos_ >= 0 && entries_[static_cast<std::size_t>(pos_)] == id) return;
  entries_.emplace_back(id);
  if (entries_.size() > kMaxEntries) entries_.pop_front();
  // Taken from the size after the trim, so dropping the oldest entry needs no separate shift.
  pos_ = Last();
}

std::optional<std::string> NavHistory::Back() {
  if (pos_ <= 0) return std::nullopt;
  return entries_[static_cast<std::size_t>(--pos_)];
}

std::optional<std::string> NavHistory::Forward() {
  if (pos_ >= Last()) return std::nullopt;
  return entries_[static_cast<std::size_t>(++pos_)];
}

}  // namespace qb::shell
