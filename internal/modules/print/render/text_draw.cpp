/*
 * Draws text glyph by glyph along a baseline, and centres blocks of lines in a box by drawing each
 * line the same way. Lines are placed on whole pixels, while the pen within a line counts 64ths of
 * a pixel, so fractions of an advance add up instead of being lost.
 */
#include "internal/modules/print/render/text_draw.h"

#include "internal/utf8/utf8.h"

namespace qb::print {

void drawTextWithFallback(Canvas canvas, const Face& face, const Face* fallback,
                          std::string_view text, int x, int baseline, Colour colour) {
  std::int64_t pen = static_cast<std::int64_t>(x) * 64;
  // Ill-formed text draws one U+FFFD per stray byte, as Face::Measure counts
  // it: the characters the JSON reader saw in the payload.
  for (std::size_t i = 0; i < text.size();) {
    // NextRune moves `i` on, which is why the loop has no step of its own.
    const char32_t c = utf8::NextRune(text, i);
    const GlyphAdvance own = face.Advance(c);
    const Face& from = (own.found && own.advance > 0) || fallback == nullptr ? face : *fallback;
    pen += from.DrawGlyph(canvas, c, pen, baseline, colour);
  }
}

void drawCentredText(Canvas canvas, const Face& face, const Face* fallback,
                     const std::vector<std::string>& lines, int x, int y, int width, int height) {
  const int count = static_cast<int>(lines.size());
  // Two lines of 20 with ascent 15 in a box of height 100 at y = 10 start at 10 + 30 + 15 = 55. A
  // block higher than the box spills over both its edges.
  int baseline = y + (height - count * face.LineHeight()) / 2 + face.Ascent();
  for (const std::string& line : lines) {
    const int line_width = static_cast<int>(ceilPixels(face.Measure(line)));
    const int left = line_width > width ? x : x + (width - line_width) / 2;
    drawTextWithFallback(canvas, face, fallback, line, left, baseline);
    baseline += face.LineHeight();
  }
}

}  // namespace qb::print
