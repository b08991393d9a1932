#include "internal/text/plain_text.h"

#include <algorithm>
#include <string>

#include "internal/text/html_text.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::text {
namespace {

// Longer input is cut before parsing: a note is never meant to be this long,
// and the parser's work grows with it.
constexpr std::size_t kMaxInputBytes = 16384;
constexpr std::size_t kMaxCharacters = 1000;
// Invalid sequences become U+FFFD, as the HTML parser does with them.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) out += utf8::NextRune(s, pos);
  return out;
}

std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) utf8::AppendRune(out, cp);
  return out;
}

// The first kMaxInputBytes bytes with every invalid sequence dropped, so that
// a character split by the cut disappears.
std::string CutInput(std::string_view s) {
  s = s.substr(0, kMaxInputBytes);
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const utf8::Rune r = utf8::DecodeRune(s, pos);
    if (!r.Invalid()) out.append(s.substr(pos, r.width));
    pos += r.width;
  }
  return out;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True when `s` at `pos` (just past an "&") continues with "#digits;",
// "#xhex;" or "letters;".
bool IsEntityAt(std::string_view s, std::size_t pos) {
  bool (*allowed)(char) = IsAsciiLetter;
  if (pos < s.size() && s[pos] == '#') {
    ++pos;
    allowed = IsDigit;
    if (pos < s.size() && s[pos] == 'x') {
      ++pos;
      allowed = IsHexDigit;
    }
  }
  std::size_t start = pos;
  while (pos < s.size() && allowed(s[pos])) ++pos;
  return pos > start && pos < s.size() && s[pos] == ';';
}

// Markup ("<" and a letter, "/" or "!") or an entity marks a note as HTML; a
// lone "<" or "&" in plain text does not.
bool LooksLikeHtml(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<' && i + 1 < s.size() && (IsAsciiLetter(s[i + 1]) || s[i + 1] == '/' || s[i + 1] == '!')) {
      return true;
    }
    if (s[i] == '&' && IsEntityAt(s, i + 1)) return true;
  }
  return false;
}

bool IsDeletedControl(char32_t c) { return c <= 0x08 || (c >= 0x0B && c <= 0x1F) || c == 0x7F; }

void TrimEnd(std::u32string& s) {
  while (!s.empty() && utf8::IsWhiteSpace(s.back())) s.pop_back();
}

void Trim(std::u32string& s) {
  TrimEnd(s);
  auto first = std::find_if_not(s.begin(), s.end(), utf8::IsWhiteSpace);
  s.erase(s.begin(), first);
}

std::u32string Normalise(std::string_view raw) {
  // Controls go, no-break spaces become spaces and runs of spaces and tabs
  // collapse to one space.
  std::u32string collapsed;
  for (char32_t c : Decode(raw)) {
    if (IsDeletedControl(c)) continue;
    if (c == U'\u00A0' || c == U'\t') c = U' ';
    if (c == U' ' && !collapsed.empty() && collapsed.back() == U' ') continue;
    collapsed += c;
  }

  // Each line trimmed, and no more than one blank line in a row.
  std::u32string out;
  std::size_t line_feeds = 0;
  for (std::size_t start = 0; start <= collapsed.size();) {
    std::size_t end = std::min(collapsed.find(U'\n', start), collapsed.size());
    std::u32string line = collapsed.substr(start, end - start);
    Trim(line);
    if (start > 0 && line_feeds++ < 2) out += U'\n';
    if (!line.empty()) {
      out += line;
      line_feeds = 0;
    }
    start = end + 1;
  }
  Trim(out);
  return out;
}

}  // namespace

std::string PlainText(std::string_view note) {
  if (utf8::IsBlank(note)) return "";
  std::string input = note.size() > kMaxInputBytes ? CutInput(note) : std::string(note);

  std::string raw = input;
  if (LooksLikeHtml(input)) {
    if (auto html = HtmlText(input)) raw = std::move(*html);
  }

  std::u32string text = Normalise(raw);
  if (text.size() > kMaxCharacters) {
    text.resize(kMaxCharacters);
    TrimEnd(text);
    text += U'\u2026';
  }
  return Encode(text);
}

}  // namespace qb::text
