#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The rules JSON text is read and written by here, which are the backend's:
// every stray byte of ill-formed UTF-8 is one character, U+FFFD. Code that
// counts or cuts text taken from a payload goes by the same rules, so that it
// sees the characters the reader saw.
namespace qb::jsonx {

struct Rune {
  char32_t value;
  std::size_t width;  // bytes taken from the text
};

// The character at text[i] (i < text.size()); a byte that does not start a
// well-formed sequence gives U+FFFD of width 1.
Rune DecodeRune(std::string_view text, std::size_t i);

// The text with every byte of an ill-formed sequence replaced by U+FFFD.
std::string ValidUTF8(std::string_view text);

}  // namespace qb::jsonx
