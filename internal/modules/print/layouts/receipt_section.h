#pragma once

#include <memory>
#include <vector>

#include "internal/modules/print/layouts/receipt_fonts.h"
#include "internal/modules/print/render/image.h"

namespace qb::print {

// One block of a receipt page. The page is measured first, section by
// section, and then drawn in one pass: Draw is only called after Height on
// the same section, with the same width, and advances y by no more than
// Height returned. Sections never fail; what they cannot draw (a logo that
// does not decode, a code that cannot be generated) is left out.
class ReceiptSection {
 public:
  virtual ~ReceiptSection() = default;

  // Draws the block on the content area (the page between its side margins;
  // the block starts at the area's left side) from row y, `width` pixels
  // wide, and returns the row below it.
  virtual int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) = 0;
  // The block's height in pixels at that width.
  virtual int Height(int width, int dpi, ReceiptFonts& fonts) = 0;
  // Whether Draw puts a pixel on the page that is not opaque grey, which
  // only a logo can; asked after Height.
  virtual bool DrawsColour() const { return false; }
};

using ReceiptSections = std::vector<std::unique_ptr<ReceiptSection>>;

}  // namespace qb::print
