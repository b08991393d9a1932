#include "internal/utf8/letter_case.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>

#include "internal/base/text.h"
#include "internal/utf8/utf8.h"

namespace qb::utf8 {
namespace {

icu::UnicodeString FromUTF8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}  // namespace

std::string ToUpper(std::string_view text) {
  std::string out;
  FromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string ToLower(std::string_view text) {
  std::string out;
  FromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string LowerEachRune(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += AsciiLower(text[i]);
      ++i;
      continue;
    }
    AppendRune(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(NextRune(text, i)))));
  }
  return out;
}

}  // namespace qb::utf8
