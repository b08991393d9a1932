#pragma once

#include <string>
#include <string_view>

namespace qb::money {

// The marks between groups of thousands and before the fraction.
struct Separators {
  std::string_view thousands = ",";
  std::string_view decimal = ".";
};

// A number's text with its integer part grouped in thousands: split at the
// first ".", a leading "-" kept aside, leading zeros dropped from the integer
// part ("0" when nothing is left), groups of three digits counted from the
// right, and the fraction part appended after the decimal mark exactly as it
// was ("1234567.891" → "1,234,567.891", "-0001234" → "-1,234", ".5" →
// "0.5"). The text is not checked to be a number.
std::string GroupThousands(std::string_view number, Separators separators = {});

}  // namespace qb::money
