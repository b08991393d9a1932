#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/labels/label_layout.h"
#include "internal/modules/print/render/fonts.h"
#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/renderer.h"

// The drawing steps of a label, one per part. Each draws over the whole
// canvas so that text which does not fit its zone even at the smallest size
// overflows instead of vanishing. Errors come only from making faces.
namespace qb::print {

// The light dot grid behind everything: 2 × 2 grey dots every
// max(6, dpi × 6 / 203) pixels, so the pitch stays about 0.75 mm.
void drawDotGrid(Image& image, int dpi);

// The image centred in `space` (integer division), blended over the canvas.
void drawImageCentred(Canvas canvas, const Image& image, const layouts::Zone& space);

// The text at the largest size between `smallest` and `largest` points at
// which it fits the zone wrapped to its width, or at `smallest`, centred in
// the zone; characters the font lacks come from Noto Sans. Empty text draws
// nothing.
[[nodiscard]] Status drawAutoSizedText(Canvas canvas, const Renderer& renderer, Font font,
                         std::string_view text, int dpi, const layouts::Zone& zone,
                         double smallest, double largest);

// The logo fitted into the zone and centred; an image that cannot be
// decoded is left out.
void drawLogo(Canvas canvas, std::span<const std::uint8_t> logo, const layouts::Zone& zone);

// The zone cleared to white, then the symbol and, under a linear barcode,
// its data as text in a strip at the bottom. When the symbol cannot be
// generated nothing more is drawn and the zone stays white.
[[nodiscard]] Status drawBarcode(Canvas canvas, const Renderer& renderer, std::string_view type,
                   std::string_view data, int dpi, const layouts::Zone& zone);

// The batch number from the zone's left side and the print date ending at
// its right side, in 7-point Inter Regular on one centred baseline.
[[nodiscard]] Status drawMetadata(Canvas canvas, const Renderer& renderer, std::string_view batch_number,
                    std::string_view print_date, int dpi, const layouts::Zone& zone);

}  // namespace qb::print
