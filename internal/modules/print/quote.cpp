/*
 * Puts text in double quotes for messages, escaping quotes, backslashes, control characters and
 * bytes that are not valid UTF-8, so the result stays on one line.
 */
#include "internal/modules/print/quote.h"

#include <fmt/format.h>

#include "internal/utf8/utf8.h"

namespace qb::print {

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Rune rune = utf8::DecodeRune(text, i);
    // Only one byte is consumed, so decoding resumes at the next: a stray 0xff followed by "a"
    // gives \xffa.
    if (rune.Invalid()) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      i += 1;
      continue;
    }
    // Valid multi-byte characters are copied unescaped, so accented names stay readable.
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
          out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace qb::print
