#pragma once

#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/ui/toolkit/ops.h"

namespace qb::toolkit {

// A vector icon as convex pieces in a square box (0..1 on both axes), so that
// it can be filled by a renderer that fills only convex shapes.
//
// Encoded form, one shape per ';'-separated item, numbers in a box of
// `size` units given first as "box N":
//   F x y x y x y ...   a filled convex polygon
//   S w x y x y ...     an open polyline of width w
//   C w x y x y ...     a closed polyline of width w
//   D cx cy r           a filled disc
//   O cx cy r w         a circle outline of width w
class VectorIcon {
 public:
  struct Shape {
    enum class Kind : std::uint8_t { kFill, kStroke, kClosedStroke, kDisc, kCircle } kind;
    std::vector<PointF> points;  // centre first for discs and circles
    float radius = 0;
    float width = 0;
  };

  // Fails on unknown items, wrong counts, numbers outside the box and
  // polygons that are not convex.
  [[nodiscard]] static Result<VectorIcon> Decode(std::string_view encoded);

  const std::vector<Shape>& Shapes() const { return shapes_; }

 private:
  std::vector<Shape> shapes_;
};

}  // namespace qb::toolkit
