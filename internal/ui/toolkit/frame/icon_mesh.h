#pragma once

#include <cstdint>

#include "internal/ui/toolkit/geometry.h"

struct ImDrawList;

namespace qb::toolkit {

class VectorIcon;

// The icon's shapes scaled into `rect`: its points stretch to the
// rectangle, its radii and widths scale with the shorter side.
void AddVectorIcon(ImDrawList* list, const VectorIcon& icon, Rect rect, std::uint32_t colour);

}  // namespace qb::toolkit
