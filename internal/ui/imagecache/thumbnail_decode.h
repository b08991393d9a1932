#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/image_decode.h"

namespace qb::imagecache {

// How a picture becomes a thumbnail of at most `side` px on its longer side,
// read from its header alone. JPEG and WebP pictures are decoded at reduced
// size (JPEG in eighths, to the first size not below `side`; WebP straight
// to the thumbnail's size); PNG and TIFF pictures are decoded whole, into
// the decoder's buffer and a copy of it.
struct ThumbnailPlan {
  print::ImageFormat format = print::ImageFormat::kUnknown;
  print::ImageSize picture{};   // as the header gives it
  std::size_t decodeBytes = 0;  // what decoding and fitting allocate at most
};

[[nodiscard]] qb::Result<ThumbnailPlan> PlanThumbnail(std::span<const std::uint8_t> bytes, int side);
[[nodiscard]] qb::Result<print::Image> DecodeThumbnail(std::span<const std::uint8_t> bytes, const ThumbnailPlan& plan,
                                                   int side);

}  // namespace qb::imagecache
