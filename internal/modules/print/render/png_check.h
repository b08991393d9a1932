#pragma once

#include <cstdint>
#include <span>

#include "internal/base/error.h"

namespace qb::print {

// Reads a PNG file through once before it is decoded: every chunk must lie
// within the data and match its CRC, and the compressed pixel data must
// inflate to no more than the image's announced size needs. The decoder
// grows its buffer with whatever the stream inflates to, so a few kilobytes
// of crafted data could otherwise take gigabytes. The header must already
// have passed the size check.
[[nodiscard]] Status checkPNGStream(std::span<const std::uint8_t> data);

}  // namespace qb::print
