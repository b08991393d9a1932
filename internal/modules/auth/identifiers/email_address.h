#pragma once

#include <string_view>

namespace qb::auth {

// Whether the text is one bare addr-spec of RFC 5322 (with the UTF-8 of RFC
// 6532): dot-atom local part, "@", dot-atom or bracketed literal domain, and
// nothing around it. Quoted local parts, comments and folding white space
// are refused, since what is typed must be the address itself.
bool IsBareEmailAddress(std::string_view text);

}  // namespace qb::auth
