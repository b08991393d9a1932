#include "internal/modules/print/render/image.h"

#include <algorithm>

#include "internal/modules/print/render/bounds.h"

namespace qb::print {

Rect Rect::Intersect(const Rect& other) const {
  Rect r{std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1),
         std::min(y1, other.y1)};
  if (r.Empty()) return {};
  return r;
}

Result<Image> Image::New(int width, int height, Colour fill, std::int64_t max_pixels) {
  if (Status bound = checkPixelCount("canvas", width, height, max_pixels); !bound) {
    return std::unexpected(bound.error());
  }
  return Image(width, height, fill);
}

Image::Image(int width, int height, Colour fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4) {
  for (std::size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = fill.r;
    pixels_[i + 1] = fill.g;
    pixels_[i + 2] = fill.b;
    pixels_[i + 3] = fill.a;
  }
}

Colour Image::At(int x, int y) const {
  const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Colour colour) {
  std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 4;
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = colour.a;
}

Canvas::Canvas(Image& image) : image_(&image), area_(image.Bounds()) {}

Canvas::Canvas(Image& image, Rect area) : image_(&image), area_(image.Bounds().Intersect(area)) {}

void Canvas::Fill(Rect area, Colour colour) {
  Rect r = area_.Intersect(area);
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) image_->Set(x, y, colour);
  }
}

void Canvas::Blend(int x, int y, Colour colour, std::uint8_t coverage) {
  if (coverage == 0 || !area_.Contains(x, y)) return;
  // Source-over with straight alpha, in integers scaled by 255 * 255.
  const std::uint32_t sa = static_cast<std::uint32_t>(colour.a) * coverage;  // 0..65025
  if (sa == 0) return;
  if (sa == 255u * 255u) {
    image_->Set(x, y, colour);
    return;
  }
  const Colour d = image_->At(x, y);
  const std::uint32_t da = static_cast<std::uint32_t>(d.a) * (255u * 255u - sa) / 255u;
  const std::uint32_t oa = sa + da;  // 0..65025
  auto mix = [&](std::uint8_t s, std::uint8_t dc) {
    return static_cast<std::uint8_t>((s * sa + dc * da + oa / 2) / oa);
  };
  image_->Set(x, y,
              {mix(colour.r, d.r), mix(colour.g, d.g), mix(colour.b, d.b),
               static_cast<std::uint8_t>((oa + 127) / 255)});
}

}  // namespace qb::print
