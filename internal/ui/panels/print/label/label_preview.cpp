/*
 * Turns the state of the label form into a picture on screen in three stages. The inputs are
 * flattened into one text so a change can be spotted, the label is rendered to PNG and decoded
 * again into pixels, and the pixels are uploaded as a texture. The first two stages keep no state;
 * the texture holder remembers its store for a later release.
 */
#include "internal/ui/panels/print/label/label_preview.h"

#include <fmt/format.h>

#include "internal/modules/print/labels/label_render.h"
#include "internal/modules/print/render/image_decode.h"

namespace qb::print_panels {

std::string inputHash(const PreviewInputs& in) {
  return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", in.productName, in.price, in.currency,
                     in.title, in.description, in.barcode, in.layout, in.barcodeValue, in.logoBytes, in.batch,
                     in.includePrintDate, static_cast<int>(in.batchMode), in.showPrice, static_cast<int>(in.dateMode),
                     in.day, in.month, in.year);
}

print::LabelSpec previewSpec(const std::vector<print::Printer>& printers, int printer, bool sideBySide) {
  print::LabelSpec spec{.WidthMM = kPreviewWidthMM,
                        .HeightMM = kPreviewHeightMM,
                        .DPI = kPreviewDpi,
                        .Layout = std::string(sideBySide ? print::kLayoutSideBySide : print::kLayoutColumn)};
  // The printer's own DPI is not copied: a 100 mm label on a 300 dpi printer is still previewed at
  // 150 dpi, 590 pixels wide.
  if (printer >= 0 && static_cast<std::size_t>(printer) < printers.size()) {
    spec.WidthMM = printers[static_cast<std::size_t>(printer)].LabelWidthMM;
    spec.HeightMM = printers[static_cast<std::size_t>(printer)].LabelHeightMM;
  }
  return spec;
}

std::optional<print::Image> renderPreview(const print::Renderer& renderer, const PreviewRequest& request,
                                          const logging::Logger& logger) {
  auto png = print::RenderLabel(renderer, request.payload, request.spec);
  if (!png) {
    logger.Error("preview render error", {{"error", png.error()}});
    return std::nullopt;
  }
  auto image = print::decodeImage(png->Data);
  if (!image) {
    logger.Error("preview decode error", {{"error", image.error()}});
    return std::nullopt;
  }
  // Dereferencing gives an lvalue, so without the move the pixels would be copied.
  return std::move(*image);
}

PreviewTexture::~PreviewTexture() {
  // The store is reached through a plain pointer, so it must outlive this object.
  if (texture_) store_->Release(texture_);
}

Status PreviewTexture::Show(toolkit::TextureStore& textures, const print::Image& image) {
  // Creating comes before releasing, so a failed upload returns with the old texture and store
  // untouched.
  auto made = textures.Create(image);
  if (!made) return Fail(made.error());
  if (texture_) store_->Release(texture_);
  store_ = &textures;
  texture_ = *made;
  return Ok();
}

}  // namespace qb::print_panels
