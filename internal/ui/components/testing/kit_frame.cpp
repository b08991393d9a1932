/*
 * Draws one widget per call in a headless window and returns the size it reported, while the items
 * it drew are read from the driver's record. The constructor fixes the density and theme that
 * later frames use.
 */
#include "internal/ui/components/testing/kit_frame.h"

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::components::testing {

KitFrame::KitFrame(float density, bool dark, toolkit::Point sizeDp)
    : density_(density), driver_(toolkit::testing::Headless::New({.sizeDp = sizeDp, .density = density})) {
  const Palette& p = dark ? kDarkPalette : kLightPalette;
  // The red channel of this background is what the kit tests for dark, so it selects the palette
  // widgets draw with.
  driver_->theme().palette.bg = p.Background;
  driver_->theme().palette.fg = p.TextPrimary;
}

toolkit::Dimensions KitFrame::Frame(const Draw& widget, std::optional<toolkit::Point> max, bool disabled) {
  toolkit::Dimensions d{};
  auto drawn = driver_->Frame([&](toolkit::Context& ctx) {
    toolkit::Context c = disabled ? ctx.Disabled() : ctx;
    toolkit::Place(c, toolkit::Constraints::Loose(max.value_or(ctx.constraints.max)), kAt,
                   [&](toolkit::Context& wc) { return d = widget(wc); });
  });
  // The message is evaluated only when the check fails, which is when drawn holds an error.
  EXPECT_TRUE(drawn) << drawn.error().Message();
  return d;
}

std::vector<toolkit::DrawnItem> KitFrame::Of(toolkit::DrawnItem::Kind kind) const {
  std::vector<toolkit::DrawnItem> out;
  std::copy_if(Items().begin(), Items().end(), std::back_inserter(out),
               [&](const toolkit::DrawnItem& i) { return i.kind == kind; });
  return out;
}

// A 40 x 20 widget at (10, 10) gets the pointer at (30, 20).
void KitFrame::HoverAt(toolkit::Point size) { driver_->Move({kAt.x + size.x / 2, kAt.y + size.y / 2}); }

}  // namespace qb::components::testing
