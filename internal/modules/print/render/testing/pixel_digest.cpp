#include "internal/modules/print/render/testing/pixel_digest.h"

namespace qb::print::testing {

std::uint64_t pixelDigest(const Image& image) {
  std::uint64_t digest = 0xcbf29ce484222325u;
  auto add = [&](std::uint8_t byte) {
    digest ^= byte;
    digest *= 0x100000001b3u;
  };
  for (const int side : {image.Width(), image.Height()}) {
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(side >> shift));
  }
  for (const std::uint8_t byte : image.Pixels()) add(byte);
  return digest;
}

PNGFormat pngFormatOf(std::span<const std::uint8_t> png) {
  // The signature, the IHDR chunk's length and type, width and height come
  // first.
  if (png.size() < 26) return {};
  return {png[24], png[25]};
}

}  // namespace qb::print::testing
