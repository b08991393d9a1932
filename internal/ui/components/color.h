#pragma once

#include <cstdint>

#include "internal/ui/toolkit/geometry.h"

namespace qb::components {

// The colour with its alpha scaled by a/255 (whole numbers, remainder
// dropped); red, green and blue unchanged.
toolkit::Color MulAlpha(toolkit::Color c, std::uint8_t a);

// Each channel of a moved towards b by t (clamped to 0..1), truncated.
toolkit::Color MixColor(toolkit::Color a, toolkit::Color b, float t);

}  // namespace qb::components
