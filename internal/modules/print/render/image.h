#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/bounds.h"

namespace qb::print {

// An 8-bit RGBA colour with straight (not premultiplied) alpha.
struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  friend bool operator==(const Colour&, const Colour&) = default;
};

// The printed colours: an opaque white page, black ink, and white text
// inside banners.
inline constexpr Colour kWhite{255, 255, 255, 255};
inline constexpr Colour kBlack{0, 0, 0, 255};
inline constexpr Colour kTransparent{0, 0, 0, 0};

// A pixel rectangle covering x0 <= x < x1 and y0 <= y < y1.
struct Rect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  Rect Intersect(const Rect& other) const;

  friend bool operator==(const Rect&, const Rect&) = default;
};

// An 8-bit RGBA image, rows top to bottom, four bytes per pixel. Every image
// is made through New, which holds it to kMaxCanvasPixels.
class Image {
 public:
  // A width × height image filled with `fill`; refused before allocating when
  // a side is negative or the image would exceed `max_pixels` (a caller with
  // a bound of its own, such as a receipt page with its bottom margin, may
  // pass a larger one).
  static Result<Image> New(int width, int height, Colour fill = kTransparent,
                           std::int64_t max_pixels = kMaxCanvasPixels);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  // (x, y) must lie inside the image.
  Colour At(int x, int y) const;
  void Set(int x, int y, Colour colour);

  std::uint8_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * Stride(); }
  const std::uint8_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * Stride();
  }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * 4; }
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

 private:
  Image(int width, int height, Colour fill);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// An opaque 8-bit grey image, one byte per pixel: a page without colour,
// drawn in a quarter of the memory of its RGBA page and encoded as it is.
// Made through New, which holds it to kMaxCanvasPixels as Image::New does.
class GreyImage {
 public:
  // A width × height image of grey `level`; refused as Image::New refuses.
  static Result<GreyImage> New(int width, int height, std::uint8_t level,
                               std::int64_t max_pixels = kMaxCanvasPixels);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  std::uint8_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * Stride(); }
  const std::uint8_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * Stride();
  }
  std::size_t Stride() const { return static_cast<std::size_t>(width_); }

 private:
  GreyImage(int width, int height, std::uint8_t level);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// Where drawing goes: an image restricted to a rectangle of it, addressed in
// the image's own coordinates (so a content area between the side margins
// still starts at x = margin). Drawing outside the rectangle is dropped.
// A canvas is a view; the image must outlive it.
//
// A canvas on a GreyImage draws exactly what the same drawing gives on an
// opaque grey RGBA image, and so takes only what keeps such an image grey
// and opaque: grey colours (any alpha) to blend and composite, opaque grey
// ones to fill and paste.
class Canvas {
 public:
  // The whole image; implicit so that an image can be drawn on directly.
  Canvas(Image& image);
  Canvas(Image& image, Rect area);
  Canvas(GreyImage& image);
  Canvas(GreyImage& image, Rect area);

  Rect Bounds() const { return area_; }
  // The part of this canvas inside `area`.
  Canvas Sub(Rect area) const;

  // Replaces every pixel of `area` (clipped) with `colour`.
  void Fill(Rect area, Colour colour);
  // Composites `colour` at `coverage` (0 to 255) over the pixel at (x, y).
  void Blend(int x, int y, Colour colour, std::uint8_t coverage);
  // Blend over a block: `coverage` holds rows of `width` values, the first
  // at (x, y).
  void BlendMask(int x, int y, std::span<const std::uint8_t> coverage, int width, Colour colour);
  // Composites every pixel of the image at full coverage, its top left
  // corner at (x, y).
  void Composite(const Image& image, int x, int y);
  // Writes every pixel of the image that is not fully transparent, alpha and
  // all, with no blending, its top left corner at (x, y).
  void Paste(const Image& image, int x, int y);

 private:
  Canvas(std::uint8_t* pixels, std::size_t stride, int channels, Rect area);

  // The pixel at (x, y), which must lie inside the image.
  std::uint8_t* At(int x, int y) const {
    return pixels_ + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * channels_;
  }

  std::uint8_t* pixels_;
  std::size_t stride_;
  int channels_;  // 4 for RGBA, 1 for grey
  Rect area_;
};

}  // namespace qb::print
