/*
 * Trims white space by decoding the text rune by rune, so a multi-byte space such as U+3000 is cut
 * as a whole.
 */
#include "internal/modules/print/receipt/unicode_text.h"

#include "internal/jsonx/utf8.h"

namespace qb::print::receipt_detail {
namespace {

bool IsSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const jsonx::Rune r = jsonx::DecodeRune(text, begin);
    if (!IsSpace(r.value)) break;
    begin += r.width;
  }
  // end moves only past runes that are not white space, so inner spaces stay: " a b " gives "a b".
  // Blank text gives an empty view.
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    const jsonx::Rune r = jsonx::DecodeRune(text, i);
    i += r.width;
    if (!IsSpace(r.value)) end = i;
  }
  return text.substr(begin, end - begin);
}

}  // namespace qb::print::receipt_detail
