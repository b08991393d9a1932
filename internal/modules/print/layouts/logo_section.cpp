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
  kept.reset();
  keptHeight = 0;
  Result<ImageSize> size = decodeImageHeader(data);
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

int logoSection::Draw(Canvas area, int y, int width, int, ReceiptFonts&) {
  if (!kept) return y;
  drawImageOver(area, *kept, area.Bounds().x0 + (width - kept->Width()) / 2, y);
  return y + keptHeight;
}

}  // namespace qb::print
