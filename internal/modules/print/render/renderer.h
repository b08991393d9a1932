#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/face.h"
#include "internal/modules/print/render/fonts.h"

namespace qb::print {

class FontSet;

// Lines wrapped at a type size, as the size search returns them.
struct FittedText {
  std::vector<std::string> lines;
  double size = 0;
};

// The one drawing engine of the print pipeline: it owns the three print fonts
// and makes the faces every layout draws with. Its fonts are read-only after
// construction, so any number of threads may use one renderer at once; each
// call makes its own faces, and a face must not outlive its renderer.
class Renderer {
 public:
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // A face of the font at `points` for `dpi` (see FontSet::OpenFace): size ×
  // dpi / 72 pixels per em, fully hinted. A resolution outside kMinDpi to
  // kMaxDpi is refused.
  [[nodiscard]] Result<Face> NewFace(Font font, double points, int dpi) const;

  // The largest size between `smallest` and `largest` at which the text,
  // wrapped to `width` without breaking words, is no wider than `width` and
  // no higher than `height`, found by halving the interval until it is at
  // most half a point wide; when no size fits, the smallest with the text
  // wrapped at it.
  [[nodiscard]] Result<FittedText> findBestFontSize(Font font, std::string_view text, int dpi, int width,
                                      int height, double smallest, double largest) const;

 private:
  friend Result<std::shared_ptr<Renderer>> NewRendererWithFonts(const FontFiles& files);
  explicit Renderer(std::unique_ptr<FontSet> fonts);

  std::unique_ptr<FontSet> fonts_;
};

// The renderer with the fonts compiled into the program. Fails with
// "load fonts: parse <font name>: <cause>" for the first font (Inter-Regular,
// Inter-Bold, NotoSans-Regular) that cannot be parsed.
[[nodiscard]] Result<std::shared_ptr<Renderer>> NewRenderer();

// The same with other font data, which must outlive the renderer.
[[nodiscard]] Result<std::shared_ptr<Renderer>> NewRendererWithFonts(const FontFiles& files);

}  // namespace qb::print
