#pragma once

#include <string>
#include <string_view>

namespace qb::print {

// A quantity without its trailing fractional zeros: surrounding white space
// is removed, a text without "." is returned as it is, otherwise trailing
// "0" and then trailing "." characters are dropped and an empty result
// becomes "0" (2.500 gives 2.5, 3.000 gives 3, 0.000 gives 0).
std::string stripTrailingZeros(std::string_view text);

}  // namespace qb::print
