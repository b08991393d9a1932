#include "internal/modules/print/render/image.h"

#include <algorithm>
#include <cstring>

#include "internal/modules/print/render/bounds.h"

namespace qb::print {
namespace {

static_assert(sizeof(Colour) == 4, "a colour is one RGBA pixel in memory");

constexpr std::uint32_t kOpaque = 255u * 255u;

// Source-over with straight alpha in integers scaled by 255 × 255, the
// source's alpha already multiplied by its coverage (`sa`, 0 to 65025).
void blendRGBA(std::uint8_t* p, Colour colour, std::uint32_t sa) {
  if (sa == 0) return;
  if (sa == kOpaque) {
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
    return;
  }
  const std::uint32_t da = static_cast<std::uint32_t>(p[3]) * (kOpaque - sa) / 255u;
  const std::uint32_t oa = sa + da;  // 0..65025
  auto mix = [&](std::uint8_t s, std::uint8_t dc) {
    return static_cast<std::uint8_t>((s * sa + dc * da + oa / 2) / oa);
  };
  p[0] = mix(colour.r, p[0]);
  p[1] = mix(colour.g, p[1]);
  p[2] = mix(colour.b, p[2]);
  p[3] = static_cast<std::uint8_t>((oa + 127) / 255);
}

// The same over an opaque pixel with a grey source: the destination's weight
// is then 65025 − sa, the sum 65025 and the alpha stays opaque.
void blendGrey(std::uint8_t* p, std::uint8_t level, std::uint32_t sa) {
  *p = static_cast<std::uint8_t>((level * sa + *p * (kOpaque - sa) + kOpaque / 2) / kOpaque);
}

// One channel of those blends over an opaque pixel when sa is 255 × weight
// (an opaque source at a coverage, or an image's pixel at full coverage):
// (s × weight + d × (255 − weight)) / 255 rounded to nearest, which is what
// the formula gives then, without its division or branches (glyph edges
// make those unpredictable).
// Every step fits 16 bits (u is at most 65153), which lets the rows below
// vectorise.
std::uint8_t mixOverOpaque(std::uint8_t d, std::uint8_t s, std::uint8_t weight) {
  const auto u = static_cast<std::uint16_t>(s * weight + d * (255 - weight) + 128);
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(u + (u >> 8)) >> 8);
}

// mixOverOpaque along a row of grey pixels under a glyph's row of coverage,
// eight at a time: a loop of fixed length over memory that does not
// overlap is one the compiler vectorises.
void mixRowOverOpaque(std::uint8_t* __restrict row, const std::uint8_t* __restrict coverage, int count,
                      std::uint8_t level) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    for (int j = 0; j < 8; ++j) row[i + j] = mixOverOpaque(row[i + j], level, coverage[i + j]);
  }
  for (; i < count; ++i) row[i] = mixOverOpaque(row[i], level, coverage[i]);
}

// blendRGBA with sa = 255 × weight, taking the shortcut when the pixel is
// opaque, as paper is.
void blendWeighted(std::uint8_t* p, Colour colour, std::uint8_t weight) {
  if (p[3] != 255) {
    blendRGBA(p, colour, 255u * weight);
    return;
  }
  p[0] = mixOverOpaque(p[0], colour.r, weight);
  p[1] = mixOverOpaque(p[1], colour.g, weight);
  p[2] = mixOverOpaque(p[2], colour.b, weight);
}

// The colour of an RGBA pixel in memory.
Colour colourAt(const std::uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

}  // namespace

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

Image::Image(int width, int height, Colour fill) : width_(width), height_(height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  // White and transparent, the usual fills, are one byte repeated.
  if (fill.r == fill.g && fill.g == fill.b && fill.b == fill.a) {
    pixels_.assign(bytes, fill.r);
    return;
  }
  pixels_.resize(bytes);
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], &fill, 4);
}

Colour Image::At(int x, int y) const { return colourAt(Row(y) + static_cast<std::size_t>(x) * 4); }

void Image::Set(int x, int y, Colour colour) {
  std::memcpy(Row(y) + static_cast<std::size_t>(x) * 4, &colour, 4);
}

Result<GreyImage> GreyImage::New(int width, int height, std::uint8_t level, std::int64_t max_pixels) {
  if (Status bound = checkPixelCount("canvas", width, height, max_pixels); !bound) {
    return std::unexpected(bound.error());
  }
  return GreyImage(width, height, level);
}

GreyImage::GreyImage(int width, int height, std::uint8_t level)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, level) {}

Canvas::Canvas(Image& image) : Canvas(image, image.Bounds()) {}

Canvas::Canvas(Image& image, Rect area)
    : Canvas(image.Row(0), image.Stride(), 4, image.Bounds().Intersect(area)) {}

Canvas::Canvas(GreyImage& image) : Canvas(image, image.Bounds()) {}

Canvas::Canvas(GreyImage& image, Rect area)
    : Canvas(image.Row(0), image.Stride(), 1, image.Bounds().Intersect(area)) {}

Canvas::Canvas(std::uint8_t* pixels, std::size_t stride, int channels, Rect area)
    : pixels_(pixels), stride_(stride), channels_(channels), area_(area) {}

Canvas Canvas::Sub(Rect area) const { return Canvas(pixels_, stride_, channels_, area_.Intersect(area)); }

void Canvas::Fill(Rect area, Colour colour) {
  const Rect r = area_.Intersect(area);
  if (r.Empty()) return;
  const std::size_t bytes = static_cast<std::size_t>(r.Width()) * channels_;
  std::uint8_t* first = At(r.x0, r.y0);
  if (channels_ == 1) {
    std::memset(first, colour.r, bytes);
  } else {
    for (int x = 0; x < r.Width(); ++x) std::memcpy(first + static_cast<std::size_t>(x) * 4, &colour, 4);
  }
  for (int y = r.y0 + 1; y < r.y1; ++y) std::memcpy(At(r.x0, y), first, bytes);
}

void Canvas::Blend(int x, int y, Colour colour, std::uint8_t coverage) {
  BlendMask(x, y, std::span(&coverage, 1), 1, colour);
}

void Canvas::BlendMask(int x, int y, std::span<const std::uint8_t> coverage, int width, Colour colour) {
  if (width <= 0) return;
  const int rows = static_cast<int>(coverage.size() / static_cast<std::size_t>(width));
  const Rect r = area_.Intersect({x, y, x + width, y + rows});
  const bool opaque = colour.a == 255;
  for (int row = r.y0; row < r.y1; ++row) {
    const std::uint8_t* mask = coverage.data() + static_cast<std::size_t>(row - y) * width + (r.x0 - x);
    std::uint8_t* p = At(r.x0, row);
    if (channels_ == 1 && opaque) {
      mixRowOverOpaque(p, mask, r.Width(), colour.r);
    } else if (channels_ == 1) {
      for (int i = 0; i < r.Width(); ++i) blendGrey(p + i, colour.r, colour.a * mask[i]);
    } else if (opaque) {
      for (int i = 0; i < r.Width(); ++i) blendWeighted(p + static_cast<std::size_t>(i) * 4, colour, mask[i]);
    } else {
      for (int i = 0; i < r.Width(); ++i) blendRGBA(p + static_cast<std::size_t>(i) * 4, colour, colour.a * mask[i]);
    }
  }
}

void Canvas::Composite(const Image& image, int x, int y) {
  const Rect r = area_.Intersect({x, y, x + image.Width(), y + image.Height()});
  for (int row = r.y0; row < r.y1; ++row) {
    const std::uint8_t* source = image.Row(row - y) + static_cast<std::size_t>(r.x0 - x) * 4;
    std::uint8_t* p = At(r.x0, row);
    if (channels_ == 1) {
      for (int i = 0; i < r.Width(); ++i, source += 4) p[i] = mixOverOpaque(p[i], source[0], source[3]);
    } else {
      for (int i = 0; i < r.Width(); ++i, source += 4) {
        std::uint8_t* pixel = p + static_cast<std::size_t>(i) * 4;
        // An opaque pixel of the image, most of a logo or a code, replaces.
        if (source[3] == 255) {
          std::memcpy(pixel, source, 4);
        } else {
          blendWeighted(pixel, colourAt(source), source[3]);
        }
      }
    }
  }
}

void Canvas::Paste(const Image& image, int x, int y) {
  const Rect r = area_.Intersect({x, y, x + image.Width(), y + image.Height()});
  for (int row = r.y0; row < r.y1; ++row) {
    const std::uint8_t* source = image.Row(row - y) + static_cast<std::size_t>(r.x0 - x) * 4;
    std::uint8_t* p = At(r.x0, row);
    if (channels_ == 1) {
      for (int i = 0; i < r.Width(); ++i, source += 4) {
        if (source[3] != 0) p[i] = source[0];
      }
    } else {
      for (int i = 0; i < r.Width(); ++i, source += 4) {
        if (source[3] != 0) std::memcpy(p + static_cast<std::size_t>(i) * 4, source, 4);
      }
    }
  }
}

}  // namespace qb::print
