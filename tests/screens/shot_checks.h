#pragma once

#include <cstdint>
#include <cstdlib>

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

// Pixels within `area` that differ between two shots; shots of different
// sizes differ at every pixel.
inline int Differing(const print::Image& a, const print::Image& b, toolkit::Rect area) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return (area.x1 - area.x0) * (area.y1 - area.y0);
  int n = 0;
  for (int y = area.y0; y < area.y1; ++y) {
    for (int x = area.x0; x < area.x1; ++x) n += !(a.At(x, y) == b.At(x, y));
  }
  return n;
}

// Pixels that differ between two shots.
inline int Differing(const print::Image& a, const print::Image& b) {
  return Differing(a, b, {0, 0, a.Width(), a.Height()});
}

// Pixels of exactly this colour within `area`.
inline int CountColour(const print::Image& shot, toolkit::Rect area, toolkit::Color c) {
  int n = 0;
  for (int y = area.y0; y < area.y1; ++y) {
    for (int x = area.x0; x < area.x1; ++x) {
      const print::Colour got = shot.At(x, y);
      n += got.r == c.r && got.g == c.g && got.b == c.b;
    }
  }
  return n;
}

// Pixels of the whole shot within 3 of `c` in each channel.
inline int CountNear(const print::Image& shot, toolkit::Color c) {
  int n = 0;
  for (int y = 0; y < shot.Height(); ++y) {
    for (int x = 0; x < shot.Width(); ++x) {
      const print::Colour got = shot.At(x, y);
      n += std::abs(got.r - c.r) <= 3 && std::abs(got.g - c.g) <= 3 && std::abs(got.b - c.b) <= 3;
    }
  }
  return n;
}

}  // namespace qb::screens
