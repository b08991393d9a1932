#include "internal/utf8/letter_case.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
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
  AppendLowerEachRune(out, text);
  return out;
}

void AppendLowerEachRune(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Runs of ASCII in one go: most names are nothing else.
    std::size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    if (end > i) {
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      std::transform(text.begin() + i, text.begin() + end, out.begin() + at, [](char c) { return AsciiLower(c); });
      i = end;
      continue;
    }
    AppendRune(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(NextRune(text, i)))));
  }
}

}  // namespace qb::utf8
