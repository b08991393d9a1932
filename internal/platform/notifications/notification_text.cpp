/*
 * Cleans and bounds text for notifications one character at a time; the body is cleaned as a title
 * is and then escaped.
 */
#include "internal/platform/notifications/notification_text.h"

#include <algorithm>

#include "internal/utf8/controls.h"
#include "internal/utf8/utf8.h"

namespace qb::notifications {

std::string PlainField(std::string_view text, std::size_t limit) {
  std::string kept;
  kept.reserve(std::min(text.size(), limit));
  for (std::size_t i = 0; i < text.size() && kept.size() < limit;) {
    const char32_t c = utf8::NextRune(text, i);
    if (c == U'\t') {
      kept += ' ';
    } else if (c == U'\n' || !utf8::IsControl(c)) {
      utf8::AppendRune(kept, c);
    }
  }
  // The loop checks the size before it appends, so a last character of several bytes can pass the
  // limit and is cut off here.
  return std::string(utf8::CutToBytes(kept, limit));
}

std::string MarkupBody(std::string_view text, std::size_t limit) {
  const std::string plain = PlainField(text, limit);
  std::string escaped;
  escaped.reserve(plain.size());
  for (std::size_t i = 0; i < plain.size();) {
    const std::size_t start = i;
    const char32_t c = utf8::NextRune(plain, i);
    const std::string_view piece = c == U'&'   ? "&amp;"
                                   : c == U'<' ? "&lt;"
                                   : c == U'>' ? "&gt;"
                                               : std::string_view(plain).substr(start, i - start);
    // Stops instead of skipping, so the result has no gaps: with limit 5, "a & b" keeps 2 bytes,
    // and the 5-byte entity would make 7.
    if (escaped.size() + piece.size() > limit) break;
    escaped += piece;
  }
  return escaped;
}

}  // namespace qb::notifications
