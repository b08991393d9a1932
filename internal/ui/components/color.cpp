/*
 * Scales and blends colours channel by channel for the kit's drawing code.
 */
#include "internal/ui/components/color.h"

#include <algorithm>

namespace qb::components {

toolkit::Color MulAlpha(toolkit::Color c, std::uint8_t a) {
  c.a = static_cast<std::uint8_t>(static_cast<unsigned>(c.a) * a / 255u);
  return c;
}

toolkit::Color MixColor(toolkit::Color a, toolkit::Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto mix = [t](std::uint8_t x, std::uint8_t y) {
    // Float, so the difference may be negative: 240 towards 0 by 0.125 gives 210.
    float fx = x;
    return static_cast<std::uint8_t>(fx + (static_cast<float>(y) - fx) * t);
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

}  // namespace qb::components
