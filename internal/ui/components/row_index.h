#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace qb::components {

// The rows a list showed when it was last drawn, so that a click on the i-th
// row's button, handled at the start of the next frame, acts on the row that
// was on screen even when the screen's own list has been replaced since.
// UI thread only.
template <std::copyable T>
class RowIndex {
 public:
  // Copies of `rows`, in order; the storage is reused when it is large enough.
  void Record(std::span<const T> rows) { rows_.assign(rows.begin(), rows.end()); }

  // A copy of row i; none when i is outside 0..Len()-1.
  std::optional<T> At(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= rows_.size()) return std::nullopt;
    return rows_[static_cast<std::size_t>(i)];
  }

  int Len() const { return static_cast<int>(rows_.size()); }

 private:
  std::vector<T> rows_;
};

}  // namespace qb::components
