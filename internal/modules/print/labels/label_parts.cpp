/*
 * Draws the single parts of a label into the zones a layout has computed: background grid, logo,
 * text, barcode and metadata line. Images are centred in their zone, and text is fitted to it by
 * trying font sizes. A logo or barcode that cannot be produced is left out and the label goes on,
 * while a font failure is returned to the caller.
 */
#include "internal/modules/print/labels/label_parts.h"

#include <algorithm>

#include "internal/modules/print/labels/label_payload.h"
#include "internal/modules/print/render/barcode.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/image_fit.h"
#include "internal/modules/print/render/text_draw.h"

namespace qb::print {
namespace {

constexpr Colour kGridGrey{232, 232, 232, 255};

Rect rectOf(const layouts::Zone& zone) {
  return {zone.X, zone.Y, zone.X + zone.Width, zone.Y + zone.Height};
}

}  // namespace

void drawDotGrid(Image& image, int dpi) {
  // Scales with the resolution but never drops below 6 px: 203 dpi gives 6, 300 dpi gives 8.
  const int spacing = std::max(6, dpi * 6 / 203);
  // Each dot is 2 × 2 px, so both loops stop one short of the last row and column to keep its
  // second pixel on the image.
  for (int y = spacing; y < image.Height() - 1; y += spacing) {
    for (int x = spacing; x < image.Width() - 1; x += spacing) {
      image.Set(x, y, kGridGrey);
      image.Set(x + 1, y, kGridGrey);
      image.Set(x, y + 1, kGridGrey);
      image.Set(x + 1, y + 1, kGridGrey);
    }
  }
}

void drawImageCentred(Canvas canvas, const Image& image, const layouts::Zone& space) {
  const int left = space.X + (space.Width - image.Width()) / 2;
  const int top = space.Y + (space.Height - image.Height()) / 2;
  canvas.Composite(image, left, top);
}

[[nodiscard]] Status drawAutoSizedText(Canvas canvas, const Renderer& renderer, Font font,
                         std::string_view text, int dpi, const layouts::Zone& zone,
                         double smallest, double largest) {
  if (text.empty()) return Ok();
  Result<FittedText> fitted =
      renderer.findBestFontSize(font, text, dpi, zone.Width, zone.Height, smallest, largest);
  if (!fitted) return std::unexpected(fitted.error());
  // Both faces use the size the fit settled on, so characters taken from the fallback match the
  // rest of the line.
  Result<Face> face = renderer.NewFace(font, fitted->size, dpi);
  if (!face) return std::unexpected(face.error());
  Result<Face> fallback = renderer.NewFace(Font::kNotoSans, fitted->size, dpi);
  if (!fallback) return std::unexpected(fallback.error());
  drawCentredText(canvas, *face, &*fallback, fitted->lines, zone.X, zone.Y, zone.Width,
                  zone.Height);
  return Ok();
}

void drawLogo(Canvas canvas, std::span<const std::uint8_t> logo, const layouts::Zone& zone) {
  Result<Image> image = decodeImage(logo);
  if (!image) return;
  drawImageCentred(canvas, fitWithinBounds(*image, zone.Width, zone.Height), zone);
}

[[nodiscard]] Status drawBarcode(Canvas canvas, const Renderer& renderer, std::string_view type,
                   std::string_view data, int dpi, const layouts::Zone& zone) {
  // Done before the symbol is generated, so the zone ends up white and empty if that fails.
  canvas.Fill(rectOf(zone), kWhite);
  // A QR code is square and carries no readable text; a linear code keeps a
  // strip below it for its data.
  const bool linear = type != kBarcodeQR;
  // Takes a fifth of the height but at least 10 px: a zone 120 high gives 24 to the text and 96 to
  // the bars, one 39 high gives 10 and 29.
  const int strip = linear ? std::max(10, zone.Height * 20 / 100) : 0;
  const layouts::Zone symbol_space{zone.X, zone.Y, zone.Width, zone.Height - strip};
  Result<Image> symbol = generateBarcode(type, data, symbol_space.Width, symbol_space.Height);
  if (!symbol) return Ok();
  drawImageCentred(canvas, *symbol, symbol_space);
  if (!linear) return Ok();
  const layouts::Zone text_zone{zone.X, zone.Y + zone.Height - strip, zone.Width, strip};
  return drawAutoSizedText(canvas, renderer, Font::kInterRegular, data, dpi, text_zone, 5, 12);
}

[[nodiscard]] Status drawMetadata(Canvas canvas, const Renderer& renderer, std::string_view batch_number,
                    std::string_view print_date, int dpi, const layouts::Zone& zone) {
  Result<Face> face = renderer.NewFace(Font::kInterRegular, 7, dpi);
  if (!face) return std::unexpected(face.error());
  Result<Face> fallback = renderer.NewFace(Font::kNotoSans, 7, dpi);
  if (!fallback) return std::unexpected(fallback.error());
  // Centres the ascent in the strip: with a zone at 281, 23 high, and an ascent of 15, the
  // baseline falls at 300.
  const int baseline = zone.Y + (zone.Height + face->Ascent()) / 2;
  if (!batch_number.empty()) {
    drawTextWithFallback(canvas, *face, &*fallback, batch_number, zone.X, baseline);
  }
  if (!print_date.empty()) {
    const int width = static_cast<int>(ceilPixels(face->Measure(print_date)));
    // Right-aligned, but a date wider than the zone starts at its left edge and does not run into
    // the margin there.
    const int x = std::max(zone.X, zone.X + zone.Width - width);
    drawTextWithFallback(canvas, *face, &*fallback, print_date, x, baseline);
  }
  return Ok();
}

}  // namespace qb::print
