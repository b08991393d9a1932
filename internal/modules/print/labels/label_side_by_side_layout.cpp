/*
 * Splits the padded area into a top row, with the logo left of the name and description, and a
 * bottom row with the price left of the barcode. Parts that are absent give their width to their
 * neighbour, but the height of the rows stays the same. Sizes are cut to whole pixels and the last
 * part of each split takes the remainder, so no pixel row is lost.
 */
#include "internal/modules/print/labels/label_layout.h"
#include "internal/modules/print/labels/label_padded_area.h"

namespace qb::print::layouts {

LayoutResult SideBySideLayout::Calculate(int width, int height, const LayoutOpts& opts) const {
  const PaddedArea area = padArea(width, height, PaddingPct, opts.HasMetadata);
  const int top = static_cast<int>(TopPct * area.available);
  // An available height of 266 with TopPct 0.55 gives 146 for the top and 120 for the bottom.
  const int bottom = area.available - top;
  const int logo_width = static_cast<int>(LeftPct * area.innerWidth);

  LayoutResult result;
  int text_x = area.px, text_width = area.innerWidth;
  if (opts.HasLogo) {
    result.Logo = Zone{area.px, area.py, logo_width, top};
    // One padding width separates logo and text, and the text width gives it up.
    text_x = 2 * area.px + logo_width;
    text_width = area.innerWidth - logo_width - area.px;
  }
  if (opts.HasDesc) {
    const int name_height = static_cast<int>(0.6 * top);
    result.ProductName = Zone{text_x, area.py, text_width, name_height};
    result.Description = Zone{text_x, area.py + name_height, text_width, top - name_height};
  } else {
    result.ProductName = Zone{text_x, area.py, text_width, top};
  }

  const int bottom_y = area.py + top;
  if (opts.HasPrice && opts.HasBarcode) {
    const int half = area.innerWidth / 2;
    result.Price = Zone{area.px, bottom_y, half, bottom};
    // The gutter comes out of the barcode's half: px 23 and innerWidth 433 give a price 216 wide
    // and a barcode 194 wide starting at 262.
    result.Barcode = Zone{2 * area.px + half, bottom_y, area.innerWidth - half - area.px, bottom};
  } else if (opts.HasPrice) {
    result.Price = Zone{area.px, bottom_y, area.innerWidth, bottom};
  } else if (opts.HasBarcode) {
    result.Barcode = Zone{area.px, bottom_y, area.innerWidth, bottom};
  }
  result.Metadata = area.MetadataZone();
  return result;
}

}  // namespace qb::print::layouts
