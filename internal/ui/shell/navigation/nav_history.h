#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace qb::shell {

// The browser-like history of shown screens, by ID. Going back or forward
// moves along it without adding to it; showing a screen after going back
// drops the entries ahead. It keeps the latest kMaxEntries, so a till open
// all day does not grow it without end.
class NavHistory {
 public:
  static constexpr std::size_t kMaxEntries = 200;

  // A screen shown with history: the entries ahead of the current one go,
  // then `id` is added unless it is the current entry.
  void Record(std::string_view id);
  // The entry to show after one step; none at either end.
  std::optional<std::string> Back();
  std::optional<std::string> Forward();

  const std::deque<std::string>& Entries() const { return entries_; }
  // Index of the current entry; -1 while empty.
  int Position() const { return pos_; }

 private:
  int Last() const { return static_cast<int>(entries_.size()) - 1; }

  std::deque<std::string> entries_;
  int pos_ = -1;
};

}  // namespace qb::shell
