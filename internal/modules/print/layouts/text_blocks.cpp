/*
 * Wraps text in a style's face, then measures it or draws it on a canvas. Each block routine wraps
 * through the same helper, so for equal text, style and width the measured lines are the drawn
 * ones. The drawing routines that take text return the y just below what they drew, which callers
 * pass on as the top of the next block. Glyphs come from the style's face, with its fallback face
 * at hand.
 */
#include "internal/modules/print/layouts/text_blocks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "internal/modules/print/render/text_draw.h"
#include "internal/modules/print/render/text_layout.h"
#include "internal/utf8/utf8.h"

namespace qb::print {
namespace {

// The wrap mode is fixed here for measuring and drawing alike; changing it for one alone would
// make heights disagree with the drawing.
std::vector<std::string> wrap(const Face& face, std::string_view text, int width) {
  return wrapTextMode(face, text, width, true);
}

}  // namespace

int measureTextBlockHeight(ReceiptFonts& fonts, TextStyle style, std::string_view text, int width) {
  const Face& face = fonts.Faces(style).face;
  const int lines = std::max<int>(1, static_cast<int>(wrap(face, text, width).size()));
  return textHeight(face, lines);
}

int drawCentredBlock(Canvas canvas, ReceiptFonts& fonts, TextStyle style, std::string_view text,
                     int x, int y, int width, Colour colour) {
  const StyleFaces faces = fonts.Faces(style);
  const std::vector<std::string> lines = wrap(faces.face, text, width);
  int baseline = y + faces.face.Ascent();
  for (const std::string& line : lines) {
    const int line_width = static_cast<int>(ceilPixels(faces.face.Measure(line)));
    // A line of 229 pixels in a column of 529 starts 150 pixels in. A wider line would get a
    // negative offset and begin left of the column, so it starts at x.
    const int left = line_width > width ? x : x + (width - line_width) / 2;
    drawTextWithFallback(canvas, faces.face, &faces.fallback, line, left, baseline, colour);
    baseline += faces.face.LineHeight();
  }
  return y + textHeight(faces.face, static_cast<int>(lines.size()));
}

int drawLeftLine(Canvas canvas, ReceiptFonts& fonts, TextStyle style, std::string_view text, int x,
                 int y, int width) {
  const StyleFaces faces = fonts.Faces(style);
  std::vector<std::string> lines = wrap(faces.face, text, width);
  // Keeps one line for text that wraps to nothing, so the returned y matches
  // measureTextBlockHeight, which also counts at least one.
  if (lines.empty()) lines.emplace_back(text);
  int baseline = y + faces.face.Ascent();
  for (const std::string& line : lines) {
    drawTextWithFallback(canvas, faces.face, &faces.fallback, line, x, baseline);
    baseline += faces.face.LineHeight();
  }
  return y + textHeight(faces.face, static_cast<int>(lines.size()));
}

int drawnWidth(ReceiptFonts& fonts, TextStyle style, std::string_view text) {
  const StyleFaces faces = fonts.Faces(style);
  std::int64_t advance = 0;
  // NextRune moves i past the character it reads, which is why the loop has no step of its own.
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = utf8::NextRune(text, i);
    const GlyphAdvance own = faces.face.Advance(c);
    // A glyph that the face has but with no positive advance also takes the fallback's advance.
    // The sum is rounded once, after the loop, so that rounding does not build up with each
    // character.
    advance += own.found && own.advance > 0 ? own.advance : faces.fallback.Advance(c).advance;
  }
  return static_cast<int>(ceilPixels(advance));
}

int drawSingleLine(Canvas canvas, ReceiptFonts& fonts, TextStyle style, std::string_view text,
                   int x, int y) {
  const StyleFaces faces = fonts.Faces(style);
  drawTextWithFallback(canvas, faces.face, &faces.fallback, text, x, y + faces.face.Ascent());
  return y + faces.face.LineHeight();
}

void drawImageOver(Canvas canvas, const Image& image, int x, int y) { canvas.Paste(image, x, y); }

}  // namespace qb::print
