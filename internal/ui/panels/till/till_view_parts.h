#pragma once

#include <optional>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/theme.h"

// The pieces the till screen's views are drawn with.
namespace qb::till_panel {

// A text of the screen; sizes are sp at the theme's 16 sp and scale with
// its text size.
struct TillTextStyle {
  float sp = 14;
  toolkit::Weight weight = toolkit::Weight::kNormal;
  toolkit::Color color{};
  bool display = false;  // the display typeface stack of headings and amounts
  toolkit::TextAlign align = toolkit::TextAlign::kStart;
};

toolkit::Dimensions TillText(toolkit::Context& ctx, const toolkit::Theme& theme, const TillTextStyle& style,
                             std::string_view text);

// A rounded box: the content inset, over a fill and, when given, a 1 px
// outline.
struct TillBoxStyle {
  toolkit::Color fill{};
  std::optional<toolkit::Color> outline{};
  float radiusDp = 0;
  toolkit::Inset inset{};
};

toolkit::Dimensions TillBox(toolkit::Context& ctx, const TillBoxStyle& style, toolkit::Widget content);

// The widget with `dp` of space under it.
toolkit::Dimensions SpaceBelow(toolkit::Context& ctx, float dp, toolkit::Widget w);

// The context at most `dp` wide.
toolkit::Context AtMostWide(const toolkit::Context& ctx, float dp);

}  // namespace qb::till_panel
