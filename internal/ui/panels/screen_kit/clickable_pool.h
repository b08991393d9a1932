#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "internal/ui/toolkit/clickable.h"

namespace qb::screen_kit {

// The per-row clickables of a list a screen owns, indexed like its rows.
// Each keeps its address while the pool holds it, as the toolkit needs.
// UI thread only.
class ClickablePool {
 public:
  // `count` fresh clickables in place of the old ones (their clicks are dropped).
  void Reset(std::size_t count);
  std::size_t Size() const { return items_.size(); }
  // Clickable `index`; none beyond the pool.
  toolkit::Clickable* At(int index);

 private:
  std::vector<std::unique_ptr<toolkit::Clickable>> items_;
};

}  // namespace qb::screen_kit
