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

// Appends each code point of `text` mapped on its own: `ascii` for runs of
// ASCII, `map` (an ICU simple case mapping) for the rest.
template <typename AsciiMap, typename RuneMap>
void AppendEachRune(std::string& out, std::string_view text, AsciiMap ascii, RuneMap map) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Runs of ASCII in one go: most names are nothing else.
    std::size_t end = i;
    while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
    if (end > i) {
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      std::transform(text.begin() + i, text.begin() + end, out.begin() + at, ascii);
      i = end;
      continue;
    }
    AppendRune(out, static_cast<char32_t>(map(static_cast<UChar32>(NextRune(text, i)))));
  }
}

// What `append` writes for `text` into a new string.
std::string Appended(void (*append)(std::string&, std::string_view), std::string_view text) {
  std::string out;
  append(out, text);
  return out;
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

std::string ToTitle(std::string_view text) {
  std::string out;
  // No break iterator of our own: ICU's word breaker of the root locale.
  FromUTF8(text).toTitle(nullptr, icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string LowerEachRune(std::string_view text) { return Appended(AppendLowerEachRune, text); }

void AppendLowerEachRune(std::string& out, std::string_view text) {
  AppendEachRune(out, text, [](char c) { return AsciiLower(c); }, [](UChar32 c) { return u_tolower(c); });
}

std::string UpperEachRune(std::string_view text) { return Appended(AppendUpperEachRune, text); }

void AppendUpperEachRune(std::string& out, std::string_view text) {
  AppendEachRune(out, text, [](char c) { return AsciiUpper(c); }, [](UChar32 c) { return u_toupper(c); });
}

std::string UpperFirstRune(std::string_view text) {
  if (text.empty()) return "";
  std::size_t rest = 0;
  const char32_t first = NextRune(text, rest);
  std::string out;
  out.reserve(text.size());
  AppendRune(out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(first))));
  out.append(text.substr(rest));
  return out;
}

std::string FoldEachRune(std::string_view text) {
  std::string out;
  AppendEachRune(out, text, [](char c) { return AsciiLower(c); },
                 [](UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); });
  return out;
}

}  // namespace qb::utf8
