#pragma once

#include <string>
#include <string_view>

namespace qb::urlx {

// The text with the user information ("user:password@") taken out of every
// URL in it, wherever the URL stands ("GET https://u:p@host/x: refused"
// gives "GET https://host/x: refused"). Everything else stays as it is.
std::string WithoutCredentials(std::string_view text);

}  // namespace qb::urlx
