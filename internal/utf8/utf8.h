#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The rules UTF-8 text is read by here, which are the backend's: every stray
// byte of ill-formed UTF-8 is one character, U+FFFD. Code that counts, cuts,
// compares or draws text taken from a payload goes by the same rules, so that
// it sees the characters the JSON reader saw.
namespace qb::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

struct Rune {
  char32_t value;
  std::size_t width;  // bytes taken from the text

  // Whether this is a stray byte rather than a U+FFFD written in the text
  // (which takes three bytes).
  bool Invalid() const { return value == kReplacement && width == 1; }

  bool operator==(const Rune&) const = default;
};

// The character at text[i] (i < text.size()); a byte that does not start a
// well-formed sequence (overlong forms, surrogates and values above U+10FFFF
// included) gives U+FFFD of width 1.
Rune DecodeRune(std::string_view text, std::size_t i);

// The character at text[i] (i < text.size()), moving i past it.
char32_t NextRune(std::string_view text, std::size_t& i);

// Appends c as UTF-8; a surrogate or a value above U+10FFFF is written as
// U+FFFD.
void AppendRune(std::string& out, char32_t c);

// The text with every byte of an ill-formed sequence replaced by U+FFFD.
std::string ValidUTF8(std::string_view text);
// Whether the text holds no ill-formed sequence.
bool WellFormed(std::string_view text);

// The longest prefix of at most `limit` bytes that ends on a character
// boundary, so that a cut never splits a character.
std::string_view CutToBytes(std::string_view text, std::size_t limit);

}  // namespace qb::utf8
