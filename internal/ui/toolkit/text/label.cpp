/*
 * Measures a text, splits it into lines kept as byte ranges, and emits one text op per line.
 * LayoutLabel first makes the text drawable and gets a font, then takes either the one-line path
 * or BreakLines; both end in the same kind of line list, from which size and positions follow.
 * Without a font it returns empty dimensions and draws nothing.
 */
#include "internal/ui/toolkit/text/label.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/text/text_metrics.h"
#include "internal/utf8/utf8.h"

namespace qb::toolkit {
namespace {

struct Line {
  std::size_t begin;
  std::size_t end;
  float width;
};

float Width(ImFont* font, float px, std::string_view s) {
  return font->CalcTextSizeA(px, FLT_MAX, 0, s.data(), s.data() + s.size()).x;
}

// Greedy breaking at spaces; a word wider than the line is cut between
// characters. Widths add up because glyphs are placed without kerning.
std::vector<Line>& BreakLines(ImFont* font, float px, std::string_view text, float maxWidth,
                             std::vector<Line>& lines) {
  lines.clear();
  const float space = Width(font, px, " ");
  std::size_t pos = 0;
  while (true) {
    std::size_t nl = text.find('\n', pos);
    std::string_view para = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    std::size_t base = pos;
    Line line{base, base, 0};
    bool empty = true;
    std::size_t i = 0;
    // The bound includes para.size(), so an empty paragraph still runs once with an empty word and
    // yields a blank line. A trailing space adds an empty word the same way.
    while (i <= para.size()) {
      std::size_t stop = para.find(' ', i);
      if (stop == std::string_view::npos) stop = para.size();
      std::string_view word = para.substr(i, stop - i);
      float w = Width(font, px, word);
      float needed = empty ? w : line.width + space + w;
      // With maxWidth 50, a space of 5 and three words of 20, the width goes 20, 45, then 70: the
      // third word opens a new line, and the space before it belongs to neither.
      if (!empty && needed > maxWidth) {
        lines.push_back(line);
        line = {base + i, base + i, 0};
        empty = true;
        needed = w;
      }
      if (empty && w > maxWidth && !word.empty()) {
        // Cut the word between characters.
        std::size_t k = 0;
        while (k < word.size()) {
          std::size_t start = k;
          float acc = 0;
          while (k < word.size()) {
            std::size_t next = k;
            utf8::NextRune(word, next);
            float cw = Width(font, px, word.substr(k, next - k));
            // A piece takes at least one character even if that is wider than maxWidth; without k
            // > start the outer loop would never advance.
            if (acc + cw > maxWidth && k > start) break;
            acc += cw;
            k = next;
          }
          // The last piece stays open as the current line, so the next word may join it: seven
          // characters of 10 at maxWidth 50 give a finished piece of 50 and an open line of 20.
          if (k < word.size()) lines.push_back({base + i + start, base + i + k, acc});
          else line = {base + i + start, base + i + k, acc};
        }
      } else {
        line.end = base + stop;
        line.width = needed;
      }
      empty = false;
      i = stop + 1;
    }
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// Most labels are one line that fits; they skip the breaking.
bool FitsOnOneLine(ImFont* font, float px, std::string_view text, float maxWidth, Line& line) {
  if (text.find('\n') != std::string_view::npos) return false;
  float w = Width(font, px, text);
  if (w > maxWidth) return false;
  line = {0, text.size(), w};
  return true;
}

}  // namespace

Dimensions LayoutLabel(Context& ctx, const Theme& theme, const LabelStyle& style, std::string_view rawText) {
  std::string scratch;
  std::string_view text = DrawableText(rawText, scratch);
  const LineFont lf = ResolveFont(ctx, theme, style.stack, style.weight, style.sizeSp, text);
  if (lf.font == nullptr) return {};
  ImFont* font = lf.font;
  const float px = static_cast<float>(lf.key.px);
  const int lineHeight = lf.lineHeight;
  const int baseline = lf.baseline;
  const Constraints cs = ctx.constraints;

  const float maxWidth = static_cast<float>(std::max(cs.max.x, 1));
  Line single{};
  std::vector<Line> broken;
  std::span<const Line> lines;
  if (FitsOnOneLine(font, px, text, maxWidth, single)) {
    lines = std::span<const Line>(&single, 1);
  } else {
    lines = BreakLines(font, px, text, maxWidth, broken);
  }
  int widest = 0;
  for (const Line& l : lines) widest = std::max(widest, static_cast<int>(std::ceil(l.width)));
  Point size = cs.Constrain({widest, lineHeight * static_cast<int>(lines.size())});

  int y = 0;
  for (const Line& l : lines) {
    int w = static_cast<int>(std::ceil(l.width));
    int x = 0;
    if (style.align == TextAlign::kMiddle) x = (size.x - w) / 2;
    if (style.align == TextAlign::kEnd) x = size.x - w;
    // The ranges index the drawable text, not rawText: a four-byte character has become a
    // three-byte U+FFFD there.
    AddTextOp(ctx, lf, {x, y, x + w, y + lineHeight}, style.color, text.substr(l.begin, l.end - l.begin));
    y += lineHeight;
  }
  return {size, baseline};
}

}  // namespace qb::toolkit
