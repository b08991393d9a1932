#pragma once

#include <map>
#include <utility>

#include "internal/base/error.h"
#include "internal/modules/print/render/face.h"
#include "internal/modules/print/render/fonts.h"
#include "internal/modules/print/render/renderer.h"

namespace qb::print {

// Inter Bold or Inter Regular at a size in points.
struct TextStyle {
  bool bold = false;
  double points = 0;
};
constexpr TextStyle Bold(double points) { return {true, points}; }
constexpr TextStyle Regular(double points) { return {false, points}; }

// A style's face and its fallback, Noto Sans Regular at the same size.
struct StyleFaces {
  const Face& face;
  const Face& fallback;
};

// The faces of one render at one resolution, each opened the first time it
// is asked for and kept until the render ends, so that the measuring and the
// drawing pass share their loaded glyphs. One render, one thread.
//
// Layouts ask for faces without handling failure: a face that cannot be
// opened is recorded in Error() and replaced by the first face, and the
// render checks Error() before it uses what was measured or drawn.
class ReceiptFonts {
 public:
  // Opens Inter Regular at 8 points, which every layout uses; fails as
  // Renderer::NewFace does (a resolution the renderer refuses).
  [[nodiscard]] static Result<ReceiptFonts> New(const Renderer& renderer, int dpi);

  int Dpi() const { return dpi_; }
  StyleFaces Faces(TextStyle style);
  const Face& Get(Font font, double points);

  // The first face that could not be opened.
  const Status& Error() const { return error_; }

 private:
  ReceiptFonts(const Renderer& renderer, int dpi) : renderer_(&renderer), dpi_(dpi) {}

  const Renderer* renderer_;
  int dpi_;
  // Node-based, so the faces handed out stay where they are while others are
  // added and when the set is moved.
  std::map<std::pair<Font, double>, Face> faces_;
  const Face* first_ = nullptr;
  Status error_;
};

}  // namespace qb::print
