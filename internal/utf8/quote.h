#pragma once

#include <string>
#include <string_view>

namespace qb::utf8 {

// `text` in double quotes with quotes, backslashes, control characters and
// the bytes of ill-formed UTF-8 escaped, as error messages show identifiers
// ("printer \"p1\" not found").
std::string Quote(std::string_view text);

}  // namespace qb::utf8
