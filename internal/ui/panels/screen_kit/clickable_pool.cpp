/*
 * Builds a list's clickables and looks them up by row; Reset destroys the old ones, so pointers
 * taken from At before it dangle.
 */
#include "internal/ui/panels/screen_kit/clickable_pool.h"

namespace qb::screen_kit {

void ClickablePool::Reset(std::size_t count) {
  items_.clear();
  items_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) items_.push_back(std::make_unique<toolkit::Clickable>());
}

toolkit::Clickable* ClickablePool::At(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

}  // namespace qb::screen_kit
