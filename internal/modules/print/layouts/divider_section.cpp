/*
 * Draws a dashed line one pixel high across the content, inside a strip whose height is the same
 * in Height and Draw.
 */
#include <algorithm>

#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/modules/print/render/length.h"

namespace qb::print {
namespace {

constexpr double kDividerMM = 2;
constexpr double kRuleOffsetMM = 0.8;
constexpr double kDashMM = 1.5;
constexpr double kDashGapMM = 1;

}  // namespace

int dividerSection::Height(int, int dpi, ReceiptFonts&) { return px(kDividerMM, dpi); }

int dividerSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts&) {
  const int left = area.Bounds().x0, rule = y + px(kRuleOffsetMM, dpi);
  const int dash = px(kDashMM, dpi), step = dash + px(kDashGapMM, dpi);
  // A step of zero would never move x forward, so nothing is drawn then. The last dash is cut at
  // the content's right edge.
  for (int x = 0; x < width && step > 0; x += step) {
    area.Fill({left + x, rule, left + std::min(x + dash, width), rule + 1}, kBlack);
  }
  return y + px(kDividerMM, dpi);
}

}  // namespace qb::print
