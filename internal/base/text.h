#pragma once

#include <string_view>

namespace qb {

// ASCII white space: blank, tab, newline, carriage return, form feed, vertical tab.
inline constexpr std::string_view kAsciiSpace = " \t\n\r\f\v";

// `text` without leading and trailing ASCII white space.
inline std::string_view TrimSpace(std::string_view text) {
  auto first = text.find_first_not_of(kAsciiSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kAsciiSpace) - first + 1);
}

}  // namespace qb
