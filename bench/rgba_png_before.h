#pragma once

// The PNG encoder the renderer used before: every image as 8-bit RGBA
// through stb_image_write, kept here as the benchmarks' baseline.

#include <stb_image_write.h>

#include <cstdint>
#include <vector>

#include "internal/modules/print/render/image.h"

inline std::vector<std::uint8_t> EncodeRGBABefore(const qb::print::Image& image) {
  std::vector<std::uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto& sink = *static_cast<std::vector<std::uint8_t>*>(context);
        sink.insert(sink.end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, image.Width(), image.Height(), 4, image.Pixels().data(), static_cast<int>(image.Stride()));
  return out;
}
