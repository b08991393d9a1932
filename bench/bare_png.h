#pragma once

// The benchmarks' reference for a print file: libpng alone, at the settings
// the renderer's encoder uses (8 bits, no row filter, level 2), over pixels
// already packed in the file's colour type, so it times only the encoding.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

#include "internal/modules/print/render/image.h"

namespace qb::bench {

// Packed rows of one colour type.
struct PackedPixels {
  int width = 0;
  int height = 0;
  int channels = 0;  // 1 grey, 3 RGB
  std::vector<std::uint8_t> bytes;
};

// The image's pixels as grey (channels 1, the red channel of an image whose
// pixels are opaque grey) or RGB (channels 3).
inline PackedPixels Pack(const print::Image& image, int channels) {
  PackedPixels packed{image.Width(), image.Height(), channels, {}};
  packed.bytes.reserve(static_cast<std::size_t>(image.Width()) * image.Height() * channels);
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* row = image.Row(y);
    for (int x = 0; x < image.Width(); ++x) {
      for (int c = 0; c < channels; ++c) packed.bytes.push_back(row[x * 4 + c]);
    }
  }
  return packed;
}

inline std::vector<std::uint8_t> EncodeBarePNG(const PackedPixels& pixels) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        auto& sink = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        sink.insert(sink.end(), data, data + size);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
               pixels.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 2);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(pixels.width) * pixels.channels;
  for (int y = 0; y < pixels.height; ++y) {
    png_write_row(png, pixels.bytes.data() + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace qb::bench
