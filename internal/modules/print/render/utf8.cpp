/*
 * Trims and splits UTF-8 text at Unicode white space, using ICU. Both operations step through the
 * text with nextCodePoint, so they cut only between decoded sequences. The results are views into
 * the caller's text, which must outlive them.
 */
#include "internal/modules/print/render/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qb::print {

// ICU's macro works on 32-bit signed offsets, so the text must stay below 2 GiB, and i must be
// less than its size.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  UChar32 c;
  const auto length = static_cast<std::int32_t>(text.size());
  auto offset = static_cast<std::int32_t>(i);
  U8_NEXT_OR_FFFD(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, c);
  i = static_cast<std::size_t>(offset);
  return static_cast<char32_t>(c);
}

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!isWhiteSpace(nextCodePoint(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  // Each code point that isn't white space moves end just past itself: "a b  " leaves it at 3.
  for (std::size_t i = begin; i < text.size();) {
    if (!isWhiteSpace(nextCodePoint(text, i))) end = i;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (isWhiteSpace(nextCodePoint(text, i))) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

}  // namespace qb::print
