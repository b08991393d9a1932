/*
 * Escapes and unescapes URL text byte by byte. The public functions are thin wrappers that pick a
 * Mode, and the mode decides which bytes stay and whether a space and "+" stand for each other.
 * EncodeQuery builds on QueryEscape.
 */
#include "internal/urlx/escape.h"

#include <fmt/format.h>

namespace qb::urlx {
namespace {

// Unescape tells only kQueryComponent from the rest, so PathUnescape also reverses PathEscape.
enum class Mode { kPathSegment, kPath, kQueryComponent };

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

bool ShouldEscape(unsigned char c, Mode mode) {
  if (IsUnreserved(c)) return false;
  if (mode == Mode::kPath && c == '/') return false;
  // The reserved characters that carry no meaning inside one path segment.
  if (mode == Mode::kPathSegment || mode == Mode::kPath) {
    switch (c) {
      case '$':
      case '&':
      case '+':
      case ':':
      case '=':
      case '@':
        return false;
      default:
        break;
    }
  }
  return true;
}

std::string Escape(std::string_view text, Mode mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that a byte from 0x80 up gives a table index of 8 to 15 and not a negative one:
  // 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    if (c == ' ' && mode == Mode::kQueryComponent) {
      out += '+';
    } else if (ShouldEscape(c, mode)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[nodiscard]] Result<std::string> Unescape(std::string_view text, Mode mode) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // A digit past the end counts as invalid, so "ab%4" fails and substr quotes just "%4".
      int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) return Fail(fmt::format("invalid URL escape {:?}", text.substr(i, 3)));
      out += static_cast<char>(high * 16 + low);
      // Skips both digits, so decoded output is not decoded again: "%2541" gives "%41".
      i += 2;
    } else if (c == '+' && mode == Mode::kQueryComponent) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string PathSegmentEscape(std::string_view text) { return Escape(text, Mode::kPathSegment); }

std::string PathEscape(std::string_view text) { return Escape(text, Mode::kPath); }

std::string QueryEscape(std::string_view text) { return Escape(text, Mode::kQueryComponent); }

[[nodiscard]] Result<std::string> QueryUnescape(std::string_view text) { return Unescape(text, Mode::kQueryComponent); }

[[nodiscard]] Result<std::string> PathUnescape(std::string_view text) { return Unescape(text, Mode::kPathSegment); }

std::string EncodeQuery(const Values& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    std::string escaped_key = QueryEscape(key);
    for (const auto& value : list) {
      // Works as the test for the first pair because each pair adds at least "=", even with an
      // empty key and value.
      if (!out.empty()) out += '&';
      out += escaped_key;
      out += '=';
      out += QueryEscape(value);
    }
  }
  return out;
}

}  // namespace qb::urlx
