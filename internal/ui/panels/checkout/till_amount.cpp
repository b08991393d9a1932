/*
 * Reads a typed amount in two stages: a strict scan must first account for every character of the
 * trimmed text, and only then does from_chars convert it.
 */
#include "internal/ui/panels/checkout/till_amount.h"

#include <charconv>

#include "internal/utf8/white_space.h"

namespace qb::till_panel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The count of digits from `i` on.
std::size_t DigitsFrom(std::string_view text, std::size_t i) {
  std::size_t n = 0;
  while (i + n < text.size() && IsDigit(text[i + n])) ++n;
  return n;
}

}  // namespace

std::optional<double> ReadPlainAmount(std::string_view text) {
  const std::string_view plain = utf8::TrimWhiteSpace(text);
  std::size_t i = 0;
  if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) ++i;
  const std::size_t whole = DigitsFrom(plain, i);
  // Empty text, a lone "-" and ".5" stop here, which also makes the later plain.front() valid.
  if (whole == 0) return std::nullopt;
  i += whole;
  if (i < plain.size() && plain[i] == '.') {
    const std::size_t fraction = DigitsFrom(plain, i + 1);
    if (fraction == 0) return std::nullopt;
    i += 1 + fraction;
  }
  // For "1,234" the scan stops at index 1 of 5, so the text is refused.
  if (i != plain.size()) return std::nullopt;
  // The grammar above is a subset of from_chars', which takes no "+".
  const std::string_view number = plain.front() == '+' ? plain.substr(1) : plain;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A number too large for a double ends here as nothing.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (value == 0) return 0.0;
  return value;
}

}  // namespace qb::till_panel
