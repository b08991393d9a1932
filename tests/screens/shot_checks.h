#pragma once

#include <cstdint>

#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"

// Readings of screenshots that the gallery's tests share.
namespace qb::screens {

// `top` blended over an opaque `below`, as the renderer blends it.
inline toolkit::Color Over(toolkit::Color top, toolkit::Color below) {
  auto mix = [&](std::uint8_t t, std::uint8_t b) {
    return static_cast<std::uint8_t>((t * top.a + b * (255 - top.a)) / 255);
  };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 255};
}

// Pixels that differ between two shots of the same size.
inline int Differing(const print::Image& a, const print::Image& b) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) n += !(a.At(x, y) == b.At(x, y));
  }
  return n;
}

}  // namespace qb::screens
