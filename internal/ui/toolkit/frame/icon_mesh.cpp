/*
 * Turns an icon's shapes into ImGui path and circle calls, in their stored order, so later shapes
 * paint over earlier ones.
 */
#include "internal/ui/toolkit/frame/icon_mesh.h"

#include <imgui.h>

#include <algorithm>

#include "internal/ui/toolkit/icon.h"

namespace qb::toolkit {

void AddVectorIcon(ImDrawList* list, const VectorIcon& icon, Rect rect, std::uint32_t colour) {
  const float w = static_cast<float>(rect.Width());
  const float h = static_cast<float>(rect.Height());
  const float s = std::min(w, h);
  // In a rectangle of 40 by 20, the point (0.5, 0.5) lands 20 px right and 10 px down, while a
  // width of 0.1 becomes 2 px, taken from the shorter side.
  auto at = [&](PointF p) { return ImVec2{rect.x0 + p.x * w, rect.y0 + p.y * h}; };
  for (const VectorIcon::Shape& shape : icon.Shapes()) {
    switch (shape.kind) {
      case VectorIcon::Shape::Kind::kFill:
        for (const PointF& p : shape.points) list->PathLineTo(at(p));
        // ImGui fills correctly only if the points are convex, which VectorIcon::Decode checks.
        // Filling and stroking both empty the path for the next shape.
        list->PathFillConvex(colour);
        break;
      case VectorIcon::Shape::Kind::kStroke:
      case VectorIcon::Shape::Kind::kClosedStroke:
        for (const PointF& p : shape.points) list->PathLineTo(at(p));
        list->PathStroke(colour,
                         shape.kind == VectorIcon::Shape::Kind::kClosedStroke ? ImDrawFlags_Closed : ImDrawFlags_None,
                         shape.width * s);
        break;
      case VectorIcon::Shape::Kind::kDisc:
        // Zero segments lets ImGui choose the number from the radius.
        list->AddCircleFilled(at(shape.points[0]), shape.radius * s, colour, 0);
        break;
      case VectorIcon::Shape::Kind::kCircle:
        list->AddCircle(at(shape.points[0]), shape.radius * s, colour, 0, shape.width * s);
        break;
    }
  }
}

}  // namespace qb::toolkit
