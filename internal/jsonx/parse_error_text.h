#pragma once

#include <string>
#include <string_view>

// The JSON library's parse errors quote the text they stopped in ("last read:
// '…'"), which in a reply cut short can be a token or a password. Errors about
// what a peer sent give where and what kind of fault, never the text.
namespace qb::jsonx {

// The library's error message without its "[json.exception…] " tag and
// without the quoted text read last: "parse error at line 1, column 12:
// syntax error while parsing value - invalid string: missing closing quote".
// A number too large is "number overflow". Any other message is returned
// without its tag.
std::string ParseErrorText(std::string_view what);

}  // namespace qb::jsonx
