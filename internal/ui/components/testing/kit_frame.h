#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/testing/headless.h"

// Frames of one kit widget for the kit's tests: the widget is placed under
// loose constraints at kAt in a headless window, and what it drew is read back.
namespace qb::components::testing {

class KitFrame {
 public:
  static constexpr toolkit::Point kAt{10, 10};
  using Draw = std::function<toolkit::Dimensions(toolkit::Context&)>;

  explicit KitFrame(float density, bool dark = false, toolkit::Point sizeDp = {400, 300});

  // One frame; `max` replaces the window's size as the widget's maximum.
  toolkit::Dimensions Frame(const Draw& widget, std::optional<toolkit::Point> max = {}, bool disabled = false);

  const std::vector<toolkit::DrawnItem>& Items() const { return driver_->Record().items; }
  std::vector<toolkit::DrawnItem> Of(toolkit::DrawnItem::Kind kind) const;
  toolkit::testing::Headless& Driver() { return *driver_; }
  const toolkit::Theme& theme() { return driver_->theme(); }
  int Dp(float dp) const { return toolkit::Metric{density_, density_}.Dp(dp); }
  // Puts the pointer over the middle of a widget of `size` drawn at kAt.
  void HoverAt(toolkit::Point size);

 private:
  float density_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
};

}  // namespace qb::components::testing
