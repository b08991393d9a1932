#pragma once

#include <string_view>
#include <vector>

// White space as the backend and the document's peers have it: Unicode
// White_Space, in text read by the rules of internal/utf8/utf8.h.
namespace qb::utf8 {

// Whether c has the Unicode White_Space property.
bool IsWhiteSpace(char32_t c);

// The text without leading and trailing white space.
std::string_view TrimWhiteSpace(std::string_view text);

// Whether the text is empty or white space only.
bool IsBlank(std::string_view text);

// The words of a text: the pieces between runs of white space.
std::vector<std::string_view> SplitWords(std::string_view text);

}  // namespace qb::utf8
