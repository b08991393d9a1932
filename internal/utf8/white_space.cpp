/*
 * Recognises Unicode white space and trims or splits text by it. The results are views into the
 * caller's text, so that text must outlive them.
 */
#include "internal/utf8/white_space.h"

#include "internal/utf8/utf8.h"

namespace qb::utf8 {

bool IsWhiteSpace(char32_t c) {
  switch (c) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case U'\u0085': case U'\u00A0': case U'\u1680': case U'\u2028': case U'\u2029':
    case U'\u202F': case U'\u205F': case U'\u3000':
      return true;
    default:
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

std::string_view TrimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Rune r = DecodeRune(text, begin);
    if (!IsWhiteSpace(r.value)) break;
    begin += r.width;
  }
  // Decoding runs forward only, so the whole rest is scanned and end moves past each character
  // that is not white space: in " a b " it goes from 1 to 2, then 4.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    if (!IsWhiteSpace(NextRune(text, i))) end = i;
  }
  return text.substr(begin, end - begin);
}

bool IsBlank(std::string_view text) { return TrimWhiteSpace(text).empty(); }

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (IsWhiteSpace(NextRune(text, i))) {
      // NextRune has already moved i past the space, so the word ends at the offset saved before.
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // A word that runs to the end of the text has no space after it to close it.
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

}  // namespace qb::utf8
