#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text rules of the document's peers: every stray byte of ill-formed UTF-8 is
// one character, U+FFFD, and white space is Unicode White_Space.
namespace qb::print::receipt_detail {

struct Rune {
  char32_t value;
  std::size_t width;  // bytes taken from the text
};

// The character at text[i] (i < text.size()); a byte that does not start a
// well-formed sequence gives U+FFFD of width 1.
Rune DecodeRune(std::string_view text, std::size_t i);

void AppendUTF8(std::string& out, char32_t c);

// The text with every byte of an ill-formed sequence replaced by U+FFFD.
std::string ValidUTF8(std::string_view text);

// The text without leading and trailing white space.
std::string_view TrimSpace(std::string_view text);

}  // namespace qb::print::receipt_detail
