#pragma once

#include <string>

#include "internal/modules/print/layouts/receipt_fonts.h"
#include "internal/modules/print/render/image.h"

namespace qb::print {

// One line of a two-column table: a text on the left and, optionally, one on
// the right (an amount), with an optional marker column before the left text.
// The right text stands on the left text's first line, ending at the right
// side of the content, or, when it is wider than half the room, below the
// left text at the full width.
struct receiptRow {
  std::string left;
  std::string right;   // empty for a one-column row
  std::string prefix;  // drawn in its own narrow column, "•" for options
  double size = 0;     // points
  int inset = 0;       // indent in pixels
  bool bold = false;   // Inter Bold instead of Inter Regular
  int gap = 0;         // pixels of space below the row

  int height(int width, int dpi, ReceiptFonts& fonts) const;
  // Draws the row from the area's left side and returns the row below it.
  int draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) const;
};

}  // namespace qb::print
