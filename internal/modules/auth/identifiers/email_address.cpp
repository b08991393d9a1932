/*
 * Decides whether a text is a single plain e-mail address by splitting it at its one @ and
 * checking both sides character by character. ASCII is tested against a character class, while
 * non-ASCII only has to be well-formed UTF-8.
 */
#include "internal/modules/auth/identifiers/email_address.h"

#include <cstddef>

#include "internal/utf8/utf8.h"

namespace qb::auth {
namespace {

constexpr std::string_view kAtomSpecials = "!#$%&'*+-/=?^_`{|}~";

bool IsAtext(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kAtomSpecials.find(static_cast<char>(c)) != std::string_view::npos;
}

// Printable ASCII but for the brackets and the backslash.
bool IsDtext(unsigned char c) { return (c >= 33 && c <= 90) || (c >= 94 && c <= 126); }

// Every character passes `ascii_ok`, or is a well-formed non-ASCII one.
template <typename AsciiOk>
bool AllCharacters(std::string_view text, AsciiOk ascii_ok) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!ascii_ok(c)) return false;
      ++i;
      continue;
    }
    const utf8::Rune rune = utf8::DecodeRune(text, i);
    // One stray byte such as 0xFF refuses the whole text.
    if (rune.Invalid()) return false;
    i += rune.width;
  }
  return true;
}

// Atoms joined by single dots, none empty.
bool IsDotAtom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  if (text.find("..") != std::string_view::npos) return false;
  return AllCharacters(text, [](unsigned char c) { return c == '.' || IsAtext(c); });
}

bool IsDomainLiteral(std::string_view text) {
  // The size check comes first because front() needs a non-empty text and the brackets are cut off
  // by size minus two; "[]" passes with nothing inside.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  return AllCharacters(text.substr(1, text.size() - 2), IsDtext);
}

}  // namespace

bool IsBareEmailAddress(std::string_view text) {
  const std::size_t at = text.find('@');
  // A second @ is refused wherever it stands, even inside a bracketed domain, where IsDtext alone
  // would let it through.
  if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) return false;
  const std::string_view domain = text.substr(at + 1);
  return IsDotAtom(text.substr(0, at)) && (IsDotAtom(domain) || IsDomainLiteral(domain));
}

}  // namespace qb::auth
