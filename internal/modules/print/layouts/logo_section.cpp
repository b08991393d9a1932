/*
 * Decodes, measures and draws a logo. newLogoSection stores only the encoded image bytes; Height
 * decodes them, fits the picture and leaves the result in kept, which DrawsColour and Draw read.
 * Height must therefore run first: until it has succeeded, Draw returns y unchanged and
 * DrawsColour is false.
 */
#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/base64/base64.h"
#include "internal/modules/print/layouts/text_blocks.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/image_fit.h"
#include "internal/modules/print/render/length.h"

namespace qb::print {
namespace {

// A logo is checked by its header before its pixels are decoded.
constexpr int kMaxLogoPixels = 4'000'000;
constexpr double kBelowLogoMM = 2;

// Whether every pixel that Draw writes (those not fully transparent) is
// opaque grey.
bool paintsOnlyOpaqueGrey(const Image& image) {
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* p = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, p += 4) {
      // Fully transparent pixels pass whatever their colour. A partly transparent grey one does
      // not, so DrawsColour is true for it.
      if (p[3] != 0 && (p[3] != 255 || p[0] != p[1] || p[0] != p[2])) return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<logoSection> newLogoSection(std::string_view encoded, int maxHeight) {
  std::optional<std::vector<std::uint8_t>> data = base64::DecodeEmbedded(encoded);
  if (!data || data->empty()) return nullptr;
  auto section = std::make_unique<logoSection>();
  section->data = std::move(*data);
  section->maxHeight = maxHeight;
  return section;
}

int logoSection::Height(int width, int dpi, ReceiptFonts&) {
  // Clears the last result first, so a failed decode leaves nothing for Draw.
  kept.reset();
  keptHeight = 0;
  Result<ImageSize> size = decodeImageHeader(data);
  // Dividing avoids the overflow that width times height could cause, and the zero checks must
  // come before it. A 2000 by 2000 image just passes.
  if (!size || size->width <= 0 || size->height <= 0 ||
      size->width > kMaxLogoPixels / size->height) {
    return 0;
  }
  Result<Image> image = decodeImage(data);
  if (!image) return 0;
  kept = fitWithinBounds(*image, width / 2, maxHeight);
  keptHeight = kept->Height() + px(kBelowLogoMM, dpi);
  return keptHeight;
}

bool logoSection::DrawsColour() const { return kept && !paintsOnlyOpaqueGrey(*kept); }

int logoSection::Draw(Canvas area, int y, int width, int, ReceiptFonts&) {
  if (!kept) return y;
  drawImageOver(area, *kept, area.Bounds().x0 + (width - kept->Width()) / 2, y);
  return y + keptHeight;
}

}  // namespace qb::print
