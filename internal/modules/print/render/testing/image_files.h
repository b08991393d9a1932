#pragma once

#include <cstdint>
#include <vector>

#include "internal/modules/print/render/image.h"

// Image files encoded by the tests themselves, for the decoders.
namespace qb::print::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes jpegOf(const Image& image);
// Lossless.
Bytes webpOf(const Image& image);
// An uncompressed little-endian RGBA TIFF with unassociated alpha, its rows
// in `strips` strips of equal height.
Bytes tiffOf(const Image& image, int strips = 1);

}  // namespace qb::print::testing
