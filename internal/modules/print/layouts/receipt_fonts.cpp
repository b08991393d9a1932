/*
 * Opens font faces on demand and keeps them by font and size, so a repeated request gets the same
 * face, and a failed one gets the 8-point regular face that New opened first.
 */
#include "internal/modules/print/layouts/receipt_fonts.h"

#include <cmath>

namespace qb::print {

Result<ReceiptFonts> ReceiptFonts::New(const Renderer& renderer, int dpi) {
  Result<Face> first = renderer.NewFace(Font::kInterRegular, 8, dpi);
  if (!first) return std::unexpected(first.error());
  ReceiptFonts fonts(renderer, dpi);
  fonts.first_ =
      &fonts.faces_.emplace(std::pair(Font::kInterRegular, 8.0), std::move(*first)).first->second;
  return fonts;
}

StyleFaces ReceiptFonts::Faces(TextStyle style) {
  return {Get(style.bold ? Font::kInterBold : Font::kInterRegular, style.points),
          Get(Font::kNotoSans, style.points)};
}

const Face& ReceiptFonts::Get(Font font, double points) {
  // A size that is not a number would match every key of the map.
  if (std::isnan(points)) points = 0;
  const std::pair key(font, points);
  if (auto found = faces_.find(key); found != faces_.end()) return found->second;
  Result<Face> face = renderer_->NewFace(font, points, dpi_);
  if (!face) {
    // The status is true until a face fails, so the first failure stays; the failed key is not
    // stored and is tried again next time.
    if (error_) error_ = std::unexpected(face.error());
    return *first_;
  }
  return faces_.emplace(key, std::move(*face)).first->second;
}

}  // namespace qb::print
