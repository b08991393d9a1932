/*
 * Encodes an RGBA image as JPEG, WebP or TIFF bytes in memory. The first two hand the pixels to
 * stb_image_write and libwebp. The TIFF is put together by hand, and its offsets are worked out
 * before anything after the signature is written, because the directory comes ahead of the data it
 * points to.
 */
#include "internal/modules/print/render/testing/image_files.h"

#include <stb_image_write.h>
#include <webp/encode.h>

namespace qb::print::testing {

// Lossy, at quality 95, and without the alpha, which JPEG cannot hold.
Bytes jpegOf(const Image& image) {
  Bytes out;
  // The library delivers the file in pieces, each appended to `out` through the context pointer.
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
      },
      &out, image.Width(), image.Height(), 4, image.Pixels().data(), 95);
  return out;
}

Bytes webpOf(const Image& image) {
  std::uint8_t* data = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(image.Pixels().data(), image.Width(),
                                                  image.Height(), static_cast<int>(image.Stride()), &data);
  Bytes out(data, data + size);
  // The buffer was allocated by libwebp, so it must go back through its own free function, after
  // the copy.
  WebPFree(data);
  return out;
}

Bytes tiffOf(const Image& image, int strips) {
  Bytes out{'I', 'I', '*', 0};
  // Low byte first on any machine, to match the "II" signature.
  auto u16 = [&](std::uint32_t v) { out.push_back(v & 0xff); out.push_back((v >> 8) & 0xff); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
  const std::uint32_t entries = 10;
  const auto count = static_cast<std::uint32_t>(strips);
  // The directory is a 2-byte count, 12 bytes an entry and a 4-byte link: the bit depths start at
  // 8 + 2 + 120 + 4 = 134 and the strip tables at 142.
  const std::uint32_t ifd = 8, bits = ifd + 2 + entries * 12 + 4, offsets = bits + 8, counts = offsets + 4 * count;
  // One strip needs no tables, so its pixels start at 142; with two strips the offsets are at 142,
  // the counts at 150 and the pixels at 158.
  const std::uint32_t data = strips == 1 ? bits + 8 : counts + 4 * count;
  // `strips` must be at least 1 and divide the height, or the rows left over belong to no strip.
  const auto rows = static_cast<std::uint32_t>(image.Height() / strips);
  const auto strip_bytes = static_cast<std::uint32_t>(rows * image.Stride());
  u32(ifd);
  u16(entries);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t n, std::uint32_t value) {
    u16(tag); u16(type); u32(n);
    // A single 16-bit value fills the first half of the four-byte field; the rest is a 32-bit
    // value or an offset.
    if (type == 3 && n == 1) { u16(value); u16(0); } else { u32(value); }
  };
  // TIFF wants the entries in ascending tag order, and their number must match `entries`.
  entry(256, 4, 1, static_cast<std::uint32_t>(image.Width()));   // ImageWidth
  entry(257, 4, 1, static_cast<std::uint32_t>(image.Height()));  // ImageLength
  entry(258, 3, 4, bits);                                         // BitsPerSample 8,8,8,8
  entry(259, 3, 1, 1);                                            // no compression
  entry(262, 3, 1, 2);                                            // RGB
  entry(273, 4, count, strips == 1 ? data : offsets);             // StripOffsets
  entry(277, 3, 1, 4);                                            // SamplesPerPixel
  entry(278, 4, 1, rows);                                         // RowsPerStrip
  entry(279, 4, count, strips == 1 ? strip_bytes : counts);       // StripByteCounts
  entry(338, 3, 1, 2);                                            // unassociated alpha
  // No further directory follows.
  u32(0);
  for (int i = 0; i < 4; ++i) u16(8);
  if (strips > 1) {
    for (std::uint32_t i = 0; i < count; ++i) u32(data + i * strip_bytes);
    for (std::uint32_t i = 0; i < count; ++i) u32(strip_bytes);
  }
  out.insert(out.end(), image.Pixels().begin(), image.Pixels().end());
  return out;
}

}  // namespace qb::print::testing
