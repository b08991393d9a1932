/*
 * Decodes, encodes, repairs and cuts UTF-8. DecodeRune holds the rules for what is well formed,
 * and the functions that read text step through it by the width it returns. That width is at least
 * 1, so their loops always advance.
 */
#include "internal/utf8/utf8.h"

namespace qb::utf8 {
namespace {

constexpr std::string_view kReplacementUTF8 = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
  return b >= lo && b <= hi;
}

}  // namespace

Rune DecodeRune(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) -> unsigned char {
    // Past the end this reads 0, which is no continuation byte, so a sequence cut short fails the
    // check below.
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  // The second byte's range excludes overlong forms, surrogates and values
  // above U+10FFFF.
  std::size_t width = 0;
  // Narrowed for four lead bytes: E0 9F would encode a value below 0x800, ED A0 a surrogate, F0 8F
  // a value below 0x10000 and F4 90 the value 0x110000.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3, value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4, value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacement, 1};
  }
  for (std::size_t k = 1; k < width; ++k) {
    const unsigned char b = byte(k);
    // Width 1 even if earlier bytes matched, so the caller decodes those again: E2 82 "y" gives
    // two strays, then "y".
    if (k == 1 ? !IsContinuation(b, lo, hi) : !IsContinuation(b)) return {kReplacement, 1};
    // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  return {value, width};
}

char32_t NextRune(std::string_view text, std::size_t& i) {
  const Rune r = DecodeRune(text, i);
  i += r.width;
  return r.value;
}

void AppendRune(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    // Tested before the three-byte case, whose range would take in the surrogates.
    out.append(kReplacementUTF8);
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ValidUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    if (r.Invalid()) {
      out.append(kReplacementUTF8);
    } else {
      out.append(text.substr(i, r.width));
    }
    i += r.width;
  }
  return out;
}

bool WellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    if (r.Invalid()) return false;
    i += r.width;
  }
  return true;
}

std::string_view CutToBytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    i += DecodeRune(text, i).width;
    // For "a€" and limit 3, i goes from 1 to 4 and end stays at 1.
    if (i > limit) break;
    end = i;
  }
  return text.substr(0, end);
}

}  // namespace qb::utf8
