#include "internal/modules/print/testprint/test_page.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/modules/print/render/bounds.h"
#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/testprint/block_font.h"

namespace qb::print::testprint {
namespace {

constexpr int kFallbackDpi = 203;
constexpr int kMinSide = 100;
constexpr auto kOutOfRange = "test page size out of range";

// One side in pixels: the integer part of dpi × mm / 25.4, at least kMinSide.
[[nodiscard]] Result<int> side(double mm, int dpi) {
  const double pixels = static_cast<double>(dpi) * mm / 25.4;
  // Checked as a double first: converting a value beyond int's range (or
  // not a number) is undefined, and no side beyond the pixel bound can be
  // drawn anyway.
  if (!(pixels <= static_cast<double>(kMaxCanvasPixels))) {
    return Fail(fmt::format("{}: {} mm at {} dpi", kOutOfRange, mm, dpi));
  }
  if (pixels < kMinSide) return kMinSide;
  return static_cast<int>(pixels);
}

// Blackens the rectangle between two corners given in any order.
void fillRect(Canvas& canvas, int x0, int y0, int x1, int y1) {
  canvas.Fill({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}, kBlack);
}

void drawPage(Canvas canvas, int w, int h, int dpi, double width_mm, double height_mm,
              const storetime::Time& now) {
  // Frame.
  fillRect(canvas, 0, 0, w, 2);
  fillRect(canvas, 0, h - 2, w, h);
  fillRect(canvas, 0, 0, 2, h);
  fillRect(canvas, w - 2, 0, w, h);

  const int quarter = h / 4;
  fillRect(canvas, 10, quarter, w - 10, quarter + 2);

  drawBlockText(canvas, 20, 20, "QUARN BRENK", 3);
  drawBlockText(canvas, 20, quarter + 20, "TEST PRINT", 2);
  drawBlockText(canvas, 20, quarter + 60, now.Format("%Y-%m-%d %H:%M:%S"), 1);
  drawBlockText(canvas, 20, quarter + 80, fmt::format("{:.0f}x{:.0f}mm {}dpi", width_mm, height_mm, dpi), 1);

  // Two diagonals crossing in the lower half: skew or clipping shows at once.
  const int middle = h / 2;
  const int steps = (h - middle) - 20;
  for (int i = 0; i < steps; ++i) {
    const int v = (w - 40) * i / steps;
    const int y = middle + i;
    if (v + 20 >= 0 && v + 20 < w) fillRect(canvas, v + 20, y, v + 22, y + 2);
    if (w - v - 20 >= 0 && w - v - 20 < w) fillRect(canvas, w - v - 20, y, w - v - 18, y + 2);
  }

  const int cx = w / 2;
  const int cy = middle + steps / 2;
  fillRect(canvas, cx - 20, cy, cx + 20, cy + 1);
  fillRect(canvas, cx, cy - 20, cx + 1, cy + 20);
}

}  // namespace

[[nodiscard]] Result<PNGPage> RenderTestPage(int dpi, double width_mm, double height_mm,
                                                 const storetime::Time& now) {
  if (dpi < 1) dpi = kFallbackDpi;
  auto w = side(width_mm, dpi);
  if (!w) return Fail(w.error());
  auto h = side(height_mm, dpi);
  if (!h) return Fail(h.error());
  auto page = Image::New(*w, *h, kWhite);
  if (!page) return FailWrap(page.error(), kOutOfRange);
  drawPage(*page, *w, *h, dpi, width_mm, height_mm, now);
  return encodePNGPage(*page);
}

}  // namespace qb::print::testprint
