#pragma once

#include "internal/base/error.h"
#include "internal/modules/print/layouts/receipt_fonts.h"
#include "internal/modules/print/layouts/receipt_section.h"
#include "internal/modules/print/render/image.h"

namespace qb::print {

// A receipt page's geometry in pixels.
struct ReceiptPage {
  int width = 0;   // the printable width
  int margin = 0;  // on both sides, and above and below the sections
  int dpi = 0;
};

// Measures the sections, allocates a white page just long enough (at least
// 20 mm) and draws them top to bottom between the margins. Fails with
// "receipt exceeds supported page length; split the document" when the
// sections measure more than 24 million pixels of page, before anything is
// allocated or drawn, or when the page with its bottom margin would exceed
// the renderer's canvas bound; with "receipt layout exceeded measured height"
// when a section draws below what it measured; and with the error of a face
// the fonts could not open.
[[nodiscard]] Result<Image> composeReceiptPage(const ReceiptSections& sections, const ReceiptPage& page,
                                 ReceiptFonts& fonts);

}  // namespace qb::print
