#pragma once

#include <cstdint>
#include <span>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::print {

enum class ImageFormat { kUnknown, kPNG, kJPEG, kWebP, kTIFF };

// The format of an image, recognised by its first bytes only.
ImageFormat detectImageFormat(std::span<const std::uint8_t> data);

struct ImageSize {
  int width = 0;
  int height = 0;
};

// The size from an image's header, without decoding its pixels.
[[nodiscard]] Result<ImageSize> decodeImageHeader(std::span<const std::uint8_t> data);

// Decodes a PNG, JPEG, WebP or TIFF image to RGBA. The header is read first
// and an image above kMaxCanvasPixels is refused before its pixels are.
// Failures read "decode image: <cause>".
[[nodiscard]] Result<Image> decodeImage(std::span<const std::uint8_t> data);

}  // namespace qb::print
