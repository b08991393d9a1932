#include "internal/ui/toolkit/frame/ring_mesh.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qb::toolkit {
namespace {

constexpr float kPi = 3.14159265358979f;
// The largest gap, in pixels, between a corner's arc and its segments.
constexpr float kArcError = 0.3f;

int StepsPerCorner(float radius) {
  if (radius <= kArcError) return 1;
  const int steps = static_cast<int>(std::ceil((kPi / 2) / std::acos(1 - kArcError / radius)));
  return std::clamp(steps, 1, 16);
}

// The outline of the rounded rectangle grown by `grow` (shrunk when
// negative), clockwise from the top-left arc, `steps` segments per corner.
// Every outline of one band has the same number of points, so that point i
// of one faces point i of the next.
void Outline(const Rect& r, float radius, float grow, int steps, std::vector<ImVec2>& out) {
  const float x0 = static_cast<float>(r.x0) - grow;
  const float y0 = static_cast<float>(r.y0) - grow;
  const float x1 = static_cast<float>(r.x1) + grow;
  const float y1 = static_cast<float>(r.y1) + grow;
  const float rr = std::max(radius + grow, 0.0f);
  struct Corner {
    float cx, cy, from;
  };
  const Corner corners[] = {
      {x0 + rr, y0 + rr, kPi}, {x1 - rr, y0 + rr, 1.5f * kPi}, {x1 - rr, y1 - rr, 0}, {x0 + rr, y1 - rr, 0.5f * kPi}};
  out.clear();
  for (const Corner& c : corners) {
    for (int i = 0; i <= steps; ++i) {
      const float a = c.from + (kPi / 2) * static_cast<float>(i) / static_cast<float>(steps);
      out.push_back({c.cx + std::cos(a) * rr, c.cy + std::sin(a) * rr});
    }
  }
}

}  // namespace

void AddRingBand(ImDrawList* list, Rect rect, float radiusPx, float widthPx, std::uint32_t colour) {
  const float w = static_cast<float>(rect.Width());
  const float h = static_cast<float>(rect.Height());
  if (w <= 0 || h <= 0 || widthPx <= 0) return;
  const float radius = std::clamp(radiusPx, 0.0f, std::min(w, h) / 2);
  if (2 * widthPx >= std::min(w, h)) {
    // No inside is left: the band is the whole shape.
    list->AddRectFilled({static_cast<float>(rect.x0), static_cast<float>(rect.y0)},
                        {static_cast<float>(rect.x1), static_cast<float>(rect.y1)}, colour, radius);
    return;
  }
  const bool smooth = (list->Flags & ImDrawListFlags_AntiAliasedFill) != 0;
  const float half = smooth ? 0.5f : 0.0f;
  const ImU32 clear = colour & ~IM_COL32_A_MASK;
  // From the outside in: outer fringe, outer edge, inner edge, inner fringe;
  // without smoothing only the two edges.
  struct Ring {
    float grow;
    ImU32 colour;
  };
  const Ring smoothRings[] = {{half, clear}, {-half, colour}, {half - widthPx, colour}, {-half - widthPx, clear}};
  const Ring sharpRings[] = {{0, colour}, {-widthPx, colour}};
  const Ring* rings = smooth ? smoothRings : sharpRings;
  const int ringCount = smooth ? 4 : 2;

  const int steps = StepsPerCorner(radius + half);
  std::vector<ImVec2> points;
  const int n = 4 * (steps + 1);
  list->PrimReserve((ringCount - 1) * n * 6, ringCount * n);
  const unsigned int base = list->_VtxCurrentIdx;
  const ImVec2 uv = list->_Data->TexUvWhitePixel;
  for (int k = 0; k < ringCount; ++k) {
    Outline(rect, radius, rings[k].grow, steps, points);
    for (const ImVec2& p : points) list->PrimWriteVtx(p, uv, rings[k].colour);
  }
  for (int k = 0; k + 1 < ringCount; ++k) {
    const unsigned int a = base + static_cast<unsigned int>(k * n);
    const unsigned int b = a + static_cast<unsigned int>(n);
    for (int i = 0; i < n; ++i) {
      const unsigned int here = static_cast<unsigned int>(i);
      const unsigned int next = static_cast<unsigned int>((i + 1) % n);
      for (unsigned int idx : {a + here, a + next, b + next, a + here, b + next, b + here}) {
        list->PrimWriteIdx(static_cast<ImDrawIdx>(idx));
      }
    }
  }
}

}  // namespace qb::toolkit
