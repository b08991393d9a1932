/*
 * Opens faces from the fonts it owns and searches for the largest type size at which a text fits a
 * box. The search opens a new face for each size it tries, then wraps and measures the text with
 * it. The factory functions parse the fonts first, so a renderer exists only once they have
 * loaded.
 */
#include "internal/modules/print/render/renderer.h"

#include "internal/modules/print/render/font_set.h"
#include "internal/modules/print/render/text_layout.h"

namespace qb::print {

Renderer::Renderer(std::unique_ptr<FontSet> fonts) : fonts_(std::move(fonts)) {}

// Defined here because deleting the FontSet needs its full type, which the header only declares.
Renderer::~Renderer() = default;

Result<Face> Renderer::NewFace(Font font, double points, int dpi) const {
  return fonts_->OpenFace(font, points, dpi);
}

Result<FittedText> Renderer::findBestFontSize(Font font, std::string_view text, int dpi,
                                              int width, int height, double smallest,
                                              double largest) const {
  double lo = smallest, hi = largest;
  bool fitted = false;
  FittedText best;
  // From 6 to 12 points it tries 9, then 10.5 if 9 fitted or 7.5 if not, and stops after four
  // halvings, at 0.375.
  while (hi - lo > 0.5) {
    const double mid = (lo + hi) / 2;
    Result<Face> face = NewFace(font, mid, dpi);
    if (!face) return std::unexpected(face.error());
    std::vector<std::string> lines = wrapTextMode(*face, text, width, false);
    // Words are not broken, so a long one can still exceed the width after wrapping.
    if (maxLineWidth(*face, lines) <= width &&
        textHeight(*face, static_cast<int>(lines.size())) <= height) {
      best = {std::move(lines), mid};
      fitted = true;
      lo = mid;
    } else {
      hi = mid;
    }
  }
  if (fitted) return best;
  Result<Face> face = NewFace(font, smallest, dpi);
  if (!face) return std::unexpected(face.error());
  return FittedText{wrapTextMode(*face, text, width, false), smallest};
}

[[nodiscard]] Result<std::shared_ptr<Renderer>> NewRendererWithFonts(const FontFiles& files) {
  Result<std::unique_ptr<FontSet>> fonts = FontSet::Parse(files);
  if (!fonts) return FailWrap(fonts.error(), "load fonts");
  // The constructor is private, so std::make_shared could not call it; this function is a friend.
  return std::shared_ptr<Renderer>(new Renderer(std::move(*fonts)));
}

[[nodiscard]] Result<std::shared_ptr<Renderer>> NewRenderer() { return NewRendererWithFonts(embeddedFontFiles()); }

}  // namespace qb::print
