#include "internal/modules/print/render/png.h"

#include <fmt/format.h>
#include <stb_image_write.h>

namespace qb::print {

Result<std::vector<std::uint8_t>> encodePNG(const Image& image) {
  if (image.Width() <= 0 || image.Height() <= 0) {
    return Fail(fmt::format("invalid image size {}x{}", image.Width(), image.Height()));
  }
  std::vector<std::uint8_t> out;
  auto append = [](void* context, void* data, int size) {
    auto& sink = *static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    sink.insert(sink.end(), bytes, bytes + size);
  };
  if (stbi_write_png_to_func(append, &out, image.Width(), image.Height(), 4, image.Pixels().data(),
                             static_cast<int>(image.Stride())) == 0) {
    return Fail("PNG writer failed");
  }
  return out;
}

}  // namespace qb::print
