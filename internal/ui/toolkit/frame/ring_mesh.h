#pragma once

#include <cstdint>

#include "internal/ui/toolkit/geometry.h"

struct ImDrawList;

namespace qb::toolkit {

// Fills the band between the rounded rectangle `rect` (radius `radiusPx`)
// and the one inset by `widthPx` on every side, leaving the inside
// untouched. Its edges are smoothed as ImGui smooths filled shapes (half a
// pixel in, half a pixel out), so a band on whole pixels covers them at full
// strength, as a filled card outline does; a stroked outline would spread a
// 1 px ring over two faint columns.
void AddRingBand(ImDrawList* list, Rect rect, float radiusPx, float widthPx, std::uint32_t colour);

}  // namespace qb::toolkit
