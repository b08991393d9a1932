#pragma once

#include <string_view>

#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/theme.h"

// Small layout pieces the sign-in screen's drawing shares.
namespace qb::login {

// A text size of the Parts' scale (given at a 16 sp base) at the theme's size.
inline float ScaledSp(const toolkit::Theme& theme, float size) { return size * theme.textSize / 16; }

// `w` with `dp` of space below it.
template <typename W>
auto SpaceBelow(float dp, W w) {
  return [dp, w](toolkit::Context& c) { return toolkit::Inset{.bottom = dp}.Layout(c, w); };
}

// `w` across the whole offered width.
template <typename W>
auto FullWidth(W w) {
  return [w](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    return w(c);
  };
}

// A label; the text must outlive the frame's layout.
inline auto TextLine(const toolkit::Theme& theme, std::string_view text, toolkit::LabelStyle style) {
  return [&theme, text, style](toolkit::Context& c) { return toolkit::LayoutLabel(c, theme, style, text); };
}

// `w` centred across the whole offered width, at the top.
inline toolkit::Dimensions CentredAcross(toolkit::Context& ctx, toolkit::Widget w) {
  toolkit::Context c = ctx;
  c.constraints.min = {c.constraints.max.x, 0};
  return toolkit::Align(c, toolkit::Direction::kN, w);
}

}  // namespace qb::login
