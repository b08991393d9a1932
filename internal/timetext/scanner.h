#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qb::timetext {

// Walks a time text from the front, for hand-written readers of its forms;
// every read fails once the text runs out and then leaves the position as it was.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Exactly `count` digits.
  std::optional<int> Digits(std::size_t count) {
    if (text_.size() - pos_ < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }

  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // After a ".": one or more digits of a second, as nanoseconds; digits past
  // the ninth are dropped.
  std::optional<std::int64_t> Fraction() {
    if (!AtDigit()) return std::nullopt;
    std::int64_t fraction = 0;
    int kept = 0;
    while (AtDigit()) {
      int digit = text_[pos_++] - '0';
      if (kept < 9) {
        fraction = fraction * 10 + digit;
        ++kept;
      }
    }
    for (; kept < 9; ++kept) fraction *= 10;
    return fraction;
  }

  bool AtDigit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  bool Done() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace qb::timetext
