#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::toolkit::testing {

// The image a screenshot should show, painted by the test from colours and
// geometry. Pixels along curved and anti-aliased edges are marked as free,
// since renderers shade them differently.
class ExpectedImage {
 public:
  [[nodiscard]] static Result<ExpectedImage> New(int width, int height, Color fill);

  // Shapes are composited over what is painted already.
  void PaintRect(Rect rect, Color color);
  // A rounded rectangle; pixels within `band` px of the outline are free.
  void PaintRoundedRect(Rect rect, float radius, Color color, float band = 1.5f);
  // Marks a region as free (text, icons).
  void Free(Rect rect);

  // Empty when every pixel that is not free is within `tolerance` of the
  // expected one on every channel; else what differs first and how many.
  std::string Compare(const print::Image& actual, int tolerance = 3) const;

 private:
  ExpectedImage(print::Image image) : image_(std::move(image)), free_(static_cast<std::size_t>(image_.Width()) * image_.Height()) {}

  print::Image image_;
  std::vector<bool> free_;
};

// Whether any pixel of `rect` differs from `background` by more than `tolerance`.
bool HasInk(const print::Image& image, Rect rect, Color background, int tolerance = 40);

// Counts over whole screenshots, compiled here with the kit's optimised code
// rather than in each test's unoptimised one.
// Pixels within `area` that differ between two images; images of different
// sizes differ at every pixel.
int Differing(const print::Image& a, const print::Image& b, Rect area);
// Pixels that differ between two images.
int Differing(const print::Image& a, const print::Image& b);
// Pixels of exactly this colour within `area`, whatever their alpha.
int CountColour(const print::Image& image, Rect area, Color c);
// Pixels of the whole image within `within` of `c` in each channel.
int CountNear(const print::Image& image, Color c, int within = 3);

}  // namespace qb::toolkit::testing
