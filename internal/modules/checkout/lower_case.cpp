#include "internal/modules/checkout/lower_case.h"

#include <unicode/uchar.h>

#include "internal/base/text.h"
#include "internal/utf8/utf8.h"

namespace qb::checkout {

std::string LowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += AsciiLower(text[i]);
      ++i;
      continue;
    }
    utf8::AppendRune(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(utf8::NextRune(text, i)))));
  }
  return out;
}

}  // namespace qb::checkout
