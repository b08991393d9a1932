#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qb::print {

// The code point at text[i], moving i past it; an ill-formed sequence gives
// U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& i);

// Unicode White_Space.
bool isWhiteSpace(char32_t c);

// The text without leading and trailing white space.
std::string_view trimWhiteSpace(std::string_view text);

// The words of a text: the pieces between runs of white space.
std::vector<std::string_view> splitWords(std::string_view text);

}  // namespace qb::print
