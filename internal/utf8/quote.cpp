/*
 * Builds a quoted, escaped copy of a text in one pass, using DecodeRune to tell ill-formed bytes
 * from whole characters.
 */
#include "internal/utf8/quote.h"

#include "internal/utf8/utf8.h"

namespace qb::utf8 {
namespace {

void AppendHexEscape(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  // The high half comes first: 0xC3 gives "c3". An unsigned byte keeps both indexes within 0 to
  // 15.
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xf];
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const Rune rune = DecodeRune(text, i);
    // Tested before the width, because a stray byte also has width 1 and would reach the ASCII
    // switch below.
    if (rune.Invalid()) {
      AppendHexEscape(out, static_cast<unsigned char>(text[i]));
      i += 1;
      continue;
    }
    if (rune.width > 1) {
      out.append(text.substr(i, rune.width));
      i += rune.width;
      continue;
    }
    const char c = text[i++];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          AppendHexEscape(out, static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace qb::utf8
