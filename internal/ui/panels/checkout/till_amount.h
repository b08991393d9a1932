#pragma once

#include <optional>
#include <string_view>

namespace qb::till_panel {

// An amount typed into one of the till's fields, white space around it
// trimmed: an optional sign, digits, and an optional point followed by
// digits. Anything else (grouping commas, exponents, hexadecimal, words)
// reads as nothing, so that a slip is refused rather than guessed at.
// Negative zero reads as zero.
std::optional<double> ReadPlainAmount(std::string_view text);

}  // namespace qb::till_panel
