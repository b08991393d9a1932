#pragma once

#include <string>
#include <string_view>

namespace qb::checkout {

// `text` with every letter in its lower-case form (Unicode, one code point
// for one); ill-formed bytes become U+FFFD.
std::string LowerCase(std::string_view text);

}  // namespace qb::checkout
