#pragma once

#include <cstdint>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::print {

// The image as an 8-bit RGBA PNG file. An image without pixels cannot be
// encoded.
[[nodiscard]] Result<std::vector<std::uint8_t>> encodePNG(const Image& image);

}  // namespace qb::print
