#pragma once

#include <cstdint>

#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/testing/image_compare.h"

// Readings of screenshots that the gallery's tests share.
namespace qb::screens {

// `top` blended over an opaque `below`, as the renderer blends it.
inline toolkit::Color Over(toolkit::Color top, toolkit::Color below) {
  auto mix = [&](std::uint8_t t, std::uint8_t b) {
    return static_cast<std::uint8_t>((t * top.a + b * (255 - top.a)) / 255);
  };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 255};
}

using toolkit::testing::CountColour;
using toolkit::testing::CountNear;
using toolkit::testing::Differing;

}  // namespace qb::screens
