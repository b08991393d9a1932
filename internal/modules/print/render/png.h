#pragma once

#include <cstdint>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::print {

// The image as a lossless 8-bit PNG file: grey, RGB or RGBA, whichever its
// pixels need. An image without pixels cannot be encoded.
[[nodiscard]] Result<std::vector<std::uint8_t>> encodePNG(const Image& image);
// A grey image as an 8-bit grey PNG file, its rows as they are.
[[nodiscard]] Result<std::vector<std::uint8_t>> encodePNG(const GreyImage& image);

// A page rendered for printing: its PNG file and the image's height in
// pixels, which the print path turns into the paper length.
struct PNGPage {
  std::vector<std::uint8_t> Data;
  int Height = 0;
};

// The image as a PNGPage.
[[nodiscard]] Result<PNGPage> encodePNGPage(const Image& image);
[[nodiscard]] Result<PNGPage> encodePNGPage(const GreyImage& image);

}  // namespace qb::print
