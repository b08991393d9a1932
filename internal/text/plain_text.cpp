#include "internal/text/plain_text.h"

#include <algorithm>
#include <string>

#include "internal/text/html_text.h"

namespace qb::text {
namespace {

// Longer input is cut before parsing: a note is never meant to be this long,
// and the parser's work grows with it.
constexpr std::size_t kMaxInputBytes = 16384;
constexpr std::size_t kMaxCharacters = 1000;
constexpr char32_t kInvalid = 0xFFFFFFFF;

// One code point and the bytes it took; an invalid or incomplete sequence
// (overlong forms and surrogates included) is kInvalid taking one byte.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

Decoded DecodeAt(std::string_view s, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t cp;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  if (s.size() - pos < length) return {kInvalid, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {kInvalid, 1};
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kInvalid, 1};
  return {cp, length};
}

// Invalid sequences become U+FFFD, as the HTML parser does with them.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    Decoded d = DecodeAt(s, pos);
    out += d.code_point == kInvalid ? U'\uFFFD' : d.code_point;
    pos += d.length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) AppendUtf8(out, cp);
  return out;
}

// Unicode White_Space.
bool IsSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case U'\u0085':
    case U'\u00A0':
    case U'\u1680':
    case U'\u2028':
    case U'\u2029':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
      return true;
    default:
      return c >= U'\u2000' && c <= U'\u200A';
  }
}

bool IsBlank(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    Decoded d = DecodeAt(s, pos);
    if (d.code_point == kInvalid || !IsSpace(d.code_point)) return false;
    pos += d.length;
  }
  return true;
}

// The first kMaxInputBytes bytes with every invalid sequence dropped, so that
// a character split by the cut disappears.
std::string CutInput(std::string_view s) {
  s = s.substr(0, kMaxInputBytes);
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    Decoded d = DecodeAt(s, pos);
    if (d.code_point != kInvalid) out.append(s.substr(pos, d.length));
    pos += d.length;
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
  while (!s.empty() && IsSpace(s.back())) s.pop_back();
}

void Trim(std::u32string& s) {
  TrimEnd(s);
  auto first = std::find_if_not(s.begin(), s.end(), IsSpace);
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
  if (IsBlank(note)) return "";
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
