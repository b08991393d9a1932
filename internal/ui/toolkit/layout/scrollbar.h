#pragma once

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::toolkit {

// The part of a list's content in view, as fractions of the content's length.
struct ScrollView {
  float start = 0;
  float end = 1;

  bool Fits() const { return start <= 0 && end >= 1; }
};

// The bar beside a scrolling list, kept by its list: a strip across the
// list's axis holding a track with kGapDp of space to every side, and on the
// track an indicator kWidthDp thick with kRadiusDp corners, as long as the
// part in view but at least the theme's finger size, in the theme's
// foreground colour at alpha 150 (200 while hovered). A drag on the
// indicator scrolls the list. Content that fits shows no indicator.
class Scrollbar {
 public:
  static constexpr float kWidthDp = 6;
  static constexpr float kGapDp = 2;
  static constexpr float kStripDp = kWidthDp + 2 * kGapDp;
  static constexpr float kRadiusDp = 3;

  Scrollbar() = default;
  Scrollbar(const Scrollbar&) = delete;
  Scrollbar& operator=(const Scrollbar&) = delete;

  // How far the indicator was dragged since the last frame, as a fraction
  // of the content's length (positive towards the end), by the geometry it
  // was last drawn with.
  float TakeDrag(const Context& ctx);

  // Draws the bar into a strip of `size` pixels along `axis`.
  void Layout(Context& ctx, const Theme& theme, Axis axis, Point size, ScrollView view);

 private:
  Axis axis_ = Axis::kVertical;
  bool dragging_ = false;
  int grip_ = 0;         // where along the axis the pointer last was in the drag
  float perPx_ = 0;      // content fraction per pixel the indicator travels
};

}  // namespace qb::toolkit
