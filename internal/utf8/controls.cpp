/*
 * Filters text by code point rather than by byte, so the continuation bytes 0x80 to 0x9F inside a
 * longer character are not mistaken for C1 controls.
 */
#include "internal/utf8/controls.h"

#include "internal/utf8/utf8.h"

namespace qb::utf8 {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string OneLine(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextRune(text, i);
    if (!IsControl(c) && !IsBidiControl(c)) AppendRune(kept, c);
  }
  return kept;
}

}  // namespace qb::utf8
