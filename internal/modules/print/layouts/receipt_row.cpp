#include "internal/modules/print/layouts/receipt_row.h"

#include <algorithm>

#include "internal/modules/print/layouts/text_blocks.h"
#include "internal/modules/print/render/length.h"

namespace qb::print {
namespace {

constexpr double kPrefixMM = 2.5;
constexpr double kColumnGapMM = 2;

// A right text on the left text's line is one line exactly as wide as it is
// drawn, so that it ends at the right margin: measured with kerning (which
// drawing does not apply) it could stick out and be cut, and wrapped in a
// column of its own width it could break at a narrow no-break space that
// groups thousands ("1 234,50"), which wrapping replaces by a wider space.
struct Columns {
  int indent = 0;  // from the area's left side to the left text
  int leftWidth = 0;
  int rightWidth = 0;    // 0 without a right text
  bool stacked = false;  // the right text goes below the left one, as wide
};

TextStyle styleOf(const receiptRow& row) { return {row.bold, row.size}; }

Columns columns(const receiptRow& row, int width, int dpi, ReceiptFonts& fonts) {
  Columns c;
  c.indent = row.inset + (row.prefix.empty() ? 0 : px(kPrefixMM, dpi));
  if (row.right.empty()) {
    c.leftWidth = width - c.indent;
    return c;
  }
  const int right = drawnWidth(fonts, styleOf(row), row.right);
  const int available = width - c.indent;
  if (right > available / 2) {
    c.stacked = true;
    c.leftWidth = c.rightWidth = available;
  } else {
    c.leftWidth = width - c.indent - right - px(kColumnGapMM, dpi);
    c.rightWidth = right;
  }
  return c;
}

}  // namespace

int receiptRow::height(int width, int dpi, ReceiptFonts& fonts) const {
  const Columns c = columns(*this, width, dpi, fonts);
  const TextStyle style = styleOf(*this);
  int h = measureTextBlockHeight(fonts, style, left, c.leftWidth);
  if (!prefix.empty()) {
    h = std::max(h, measureTextBlockHeight(fonts, style, prefix, px(kPrefixMM, dpi)));
  }
  if (!right.empty()) {
    h = c.stacked ? h + measureTextBlockHeight(fonts, style, right, c.rightWidth)
                  : std::max(h, fonts.Faces(style).face.LineHeight());
  }
  return h + gap;
}

int receiptRow::draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) const {
  const Columns c = columns(*this, width, dpi, fonts);
  const TextStyle style = styleOf(*this);
  const int x = area.Bounds().x0;
  int bottom = y;
  if (!prefix.empty()) {
    bottom = drawLeftLine(area, fonts, style, prefix, x + inset, y, px(kPrefixMM, dpi));
  }
  const int leftEnd = drawLeftLine(area, fonts, style, left, x + c.indent, y, c.leftWidth);
  bottom = std::max(bottom, leftEnd);
  if (!right.empty()) {
    const int rightEnd =
        c.stacked ? drawLeftLine(area, fonts, style, right, x + c.indent, bottom, c.rightWidth)
                  : drawSingleLine(area, fonts, style, right, x + width - c.rightWidth, y);
    bottom = std::max(bottom, rightEnd);
  }
  return bottom + gap;
}

}  // namespace qb::print
