#include "internal/ui/toolkit/text/stand_ins.h"

#include <algorithm>

#include "internal/utf8/utf8.h"

namespace qb::toolkit {
namespace {

constexpr char32_t kFirst = 0xE000;
constexpr char32_t kLast = 0xF8FF;

bool IsStandIn(char32_t c) { return c >= kFirst && c <= kLast; }

}  // namespace

char32_t StandIns::StandInFor(std::string_view original) {
  auto it = std::find(originals_.begin(), originals_.end(), original);
  if (it != originals_.end()) return kFirst + static_cast<char32_t>(it - originals_.begin());
  // The range has 0x18FF + 1 = 6400 places, so this holds once all are taken. The replacement is
  // not recorded, and Decode cannot restore that character.
  if (originals_.size() > kLast - kFirst) return utf8::kReplacement;
  originals_.emplace_back(original);
  return kFirst + static_cast<char32_t>(originals_.size() - 1);
}

std::string StandIns::Encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Rune r = utf8::DecodeRune(text, i);
    const std::string_view original = text.substr(i, r.width);
    i += r.width;
    if (r.Invalid() || r.value > 0xFFFF || IsStandIn(r.value)) {
      utf8::AppendRune(out, StandInFor(original));
    } else {
      out.append(original);
    }
  }
  return out;
}

std::string StandIns::Decode(std::string_view text) const {
  if (originals_.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Rune r = utf8::DecodeRune(text, i);
    // Below kFirst this is no valid index; the IsStandIn test keeps it from being used.
    const std::size_t index = r.value - kFirst;
    if (IsStandIn(r.value) && index < originals_.size()) {
      out.append(originals_[index]);
    } else {
      out.append(text.substr(i, r.width));
    }
    i += r.width;
  }
  return out;
}

char32_t StandIns::Decode(char32_t c) const {
  const std::size_t index = c - kFirst;
  if (!IsStandIn(c) || index >= originals_.size()) return c;
  const utf8::Rune r = utf8::DecodeRune(originals_[index], 0);
  return r.Invalid() ? utf8::kReplacement : r.value;
}

}  // namespace qb::toolkit
