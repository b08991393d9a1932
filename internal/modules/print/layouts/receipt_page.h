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

// Measures the sections and returns the page's height: the sections between
// the margins, at least 20 mm. Fails with "receipt exceeds supported page
// length; split the document" when the sections measure more than 24
// million pixels of page, and with the error of a face the fonts could not
// open.
[[nodiscard]] Result<int> measureReceiptPage(const ReceiptSections& sections, const ReceiptPage& page,
                                             ReceiptFonts& fonts);

// Whether a measured section draws a pixel that is not opaque grey, so that
// the page must be drawn in RGBA.
bool receiptDrawsColour(const ReceiptSections& sections);

// Allocates a white page of the measured height, an Image or, for sections
// that draw no colour, a GreyImage, and draws the measured sections on it top
// to bottom between the margins. Fails with "receipt exceeds supported page
// length; split the document" when the page with its bottom margin would
// exceed the renderer's canvas bound; with "receipt layout exceeded measured
// height" when a section draws below what it measured; and with the error of
// a face the fonts could not open.
template <typename PageImage>
[[nodiscard]] Result<PageImage> drawReceiptPage(const ReceiptSections& sections, const ReceiptPage& page,
                                                int height, ReceiptFonts& fonts);
extern template Result<Image> drawReceiptPage<Image>(const ReceiptSections&, const ReceiptPage&, int,
                                                     ReceiptFonts&);
extern template Result<GreyImage> drawReceiptPage<GreyImage>(const ReceiptSections&, const ReceiptPage&, int,
                                                             ReceiptFonts&);

// Measures the sections and draws them on an RGBA page, failing as the two
// steps do, before anything is allocated or drawn when the measure fails.
[[nodiscard]] Result<Image> composeReceiptPage(const ReceiptSections& sections, const ReceiptPage& page,
                                 ReceiptFonts& fonts);

}  // namespace qb::print
