#pragma once

#include <cstdint>
#include <span>

#include "internal/modules/print/render/image.h"

namespace qb::print::testing {

// A digest of an image's size and RGBA pixels (64-bit FNV-1a), to pin what a
// printer receives.
std::uint64_t pixelDigest(const Image& image);

// A PNG file's bit depth and colour type (0 grey, 2 RGB, 6 RGBA), from its
// header.
struct PNGFormat {
  int bit_depth = 0;
  int colour_type = 0;

  friend bool operator==(const PNGFormat&, const PNGFormat&) = default;
};
PNGFormat pngFormatOf(std::span<const std::uint8_t> png);

}  // namespace qb::print::testing
