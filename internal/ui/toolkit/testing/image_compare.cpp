/*
 * Checks rendered images in two ways. ExpectedImage paints a reference picture back to front and
 * keeps a mask of free pixels beside it, indexed y * width + x, which Compare skips. The functions
 * after it need no reference and look for ink, differences or a colour directly in the pixels.
 * Painting, Free and HasInk clip their rectangle to the image, while the counts over an area read
 * rows as they are given.
 */
#include "internal/ui/toolkit/testing/image_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace qb::toolkit::testing {
namespace {

print::Colour ToPrint(Color c) { return {c.r, c.g, c.b, c.a}; }

// `c` composited over `under`, as the renderer blends (straight alpha).
print::Colour Over(print::Colour under, Color c) {
  // Adding 127 rounds to the nearest value instead of down: 100 at alpha 128 over 200 is 149.8 and
  // gives 150. Alpha 0 leaves `u`, 255 gives `v` exactly.
  auto mix = [&](int u, int v) { return static_cast<std::uint8_t>((v * c.a + u * (255 - c.a) + 127) / 255); };
  return {mix(under.r, c.r), mix(under.g, c.g), mix(under.b, c.b), 255};
}

// The largest difference of the three channels; alpha is left out.
int Distance(print::Colour a, print::Colour b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Signed distance from the pixel centre to the rounded rectangle's outline
// (negative inside).
float RoundedDistance(Rect r, float radius, float px, float py) {
  float hw = r.Width() / 2.0f, hh = r.Height() / 2.0f;
  float cx = r.x0 + hw, cy = r.y0 + hh;
  // Folds all four corners into one, measured from the centre of its arc. For a 20 by 10 rectangle
  // at the origin with radius 4, the pixel centre (0.5, 0.5) gives qx = qy = 3.5 and a distance of
  // 4.95 - 4 = 0.95, outside; the middle gives -1 - 4 = -5. Holds for a radius up to half the
  // shorter side.
  float qx = std::abs(px - cx) - (hw - radius);
  float qy = std::abs(py - cy) - (hh - radius);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

}  // namespace

Result<ExpectedImage> ExpectedImage::New(int width, int height, Color fill) {
  auto image = print::Image::New(width, height, ToPrint(fill));
  if (!image) return Fail(image.error());
  return ExpectedImage(std::move(*image));
}

void ExpectedImage::PaintRect(Rect rect, Color color) {
  // x1 and y1 are exclusive, and a rectangle wholly outside paints nothing.
  Rect r = rect.Intersect({0, 0, image_.Width(), image_.Height()});
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) image_.Set(x, y, Over(image_.At(x, y), color));
  }
}

void ExpectedImage::PaintRoundedRect(Rect rect, float radius, Color color, float band) {
  // Grown by 2 px to reach the pixels just outside the outline, whose centres lie 0.5 and 1.5 px
  // from a straight edge; that serves bands up to 2.5.
  Rect r = Rect{rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2}.Intersect({0, 0, image_.Width(), image_.Height()});
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      float d = RoundedDistance(rect, radius, x + 0.5f, y + 0.5f);
      if (std::abs(d) < band) {
        // A free pixel is not painted, and no later shape clears the mark, even one that covers
        // it.
        free_[static_cast<std::size_t>(y) * image_.Width() + x] = true;
      } else if (d < 0) {
        image_.Set(x, y, Over(image_.At(x, y), color));
      }
    }
  }
}

void ExpectedImage::Free(Rect rect) {
  Rect r = rect.Intersect({0, 0, image_.Width(), image_.Height()});
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) free_[static_cast<std::size_t>(y) * image_.Width() + x] = true;
  }
}

std::string ExpectedImage::Compare(const print::Image& actual, int tolerance) const {
  // Sizes come first, since the loop below reads both images at the same coordinates.
  if (actual.Width() != image_.Width() || actual.Height() != image_.Height()) {
    return fmt::format("size {}x{}, expected {}x{}", actual.Width(), actual.Height(), image_.Width(), image_.Height());
  }
  int wrong = 0;
  std::string first;
  for (int y = 0; y < image_.Height(); ++y) {
    for (int x = 0; x < image_.Width(); ++x) {
      if (free_[static_cast<std::size_t>(y) * image_.Width() + x]) continue;
      print::Colour a = actual.At(x, y), e = image_.At(x, y);
      if (Distance(a, e) > tolerance) {
        // Only the first mismatch in row order is formatted; the others are just counted.
        if (wrong++ == 0) {
          first = fmt::format("({}, {}) is #{:02X}{:02X}{:02X}, expected #{:02X}{:02X}{:02X}", x, y, a.r, a.g, a.b,
                              e.r, e.g, e.b);
        }
      }
    }
  }
  if (wrong == 0) return {};
  return fmt::format("{} pixels differ; first {}", wrong, first);
}

bool HasInk(const print::Image& image, Rect rect, Color background, int tolerance) {
  // A rectangle wholly outside the image has no ink.
  Rect r = rect.Intersect({0, 0, image.Width(), image.Height()});
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      if (Distance(image.At(x, y), ToPrint(background)) > tolerance) return true;
    }
  }
  return false;
}

int Differing(const print::Image& a, const print::Image& b, Rect area) {
  // The count is the area's, so a size mismatch cannot pass for equality unless the area is empty.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return area.Width() * area.Height();
  int n = 0;
  for (int y = area.y0; y < area.y1; ++y) {
    // Four bytes a pixel. The area is not clipped, so it must lie within the images.
    const std::uint8_t* pa = a.Row(y) + static_cast<std::size_t>(area.x0) * 4;
    const std::uint8_t* pb = b.Row(y) + static_cast<std::size_t>(area.x0) * 4;
    // Compares all four bytes, so a difference in alpha alone counts here, unlike in Compare.
    for (int x = area.x0; x < area.x1; ++x, pa += 4, pb += 4) n += std::memcmp(pa, pb, 4) != 0;
  }
  return n;
}

int Differing(const print::Image& a, const print::Image& b) { return Differing(a, b, {0, 0, a.Width(), a.Height()}); }

// As in Differing, `area` must lie within the image.
int CountColour(const print::Image& image, Rect area, Color c) {
  int n = 0;
  for (int y = area.y0; y < area.y1; ++y) {
    const std::uint8_t* p = image.Row(y) + static_cast<std::size_t>(area.x0) * 4;
    for (int x = area.x0; x < area.x1; ++x, p += 4) n += p[0] == c.r && p[1] == c.g && p[2] == c.b;
  }
  return n;
}

int CountNear(const print::Image& image, Color c, int within) {
  const print::Colour want = ToPrint(c);
  int n = 0;
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* p = image.Row(y);
    // The bound is inclusive: with `within` at 3, a channel off by 3 counts and one off by 4 does
    // not.
    for (int x = 0; x < image.Width(); ++x, p += 4) n += Distance({p[0], p[1], p[2], p[3]}, want) <= within;
  }
  return n;
}

}  // namespace qb::toolkit::testing
