#pragma once

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// Drawing pieces the sidebar's files share.
namespace qb::shell::sidebar_parts {

// The theme toggle's dot, in both forms: not a palette colour.
inline constexpr toolkit::Color kThemeDotDark = toolkit::Rgb(0x818CF8);
inline constexpr toolkit::Color kThemeDotLight = toolkit::Rgb(0xFACC15);
// Every hover shade and highlight of the sidebar has these corners.
inline constexpr float kCornerDp = 14;

// A text size of n/16 of the theme's.
inline float TextSp(const toolkit::Theme& theme, float n) { return theme.textSize * n / 16; }

// The content over a rounded fill of its own size (kCornerDp corners) when
// `show`; over nothing otherwise.
toolkit::Dimensions Backdrop(toolkit::Context& ctx, bool show, toolkit::Color fill, toolkit::Widget content);

// The content laid out loose within `box` and drawn at its centre.
void DrawCentred(toolkit::Context& ctx, toolkit::Point box, toolkit::Widget content);

// The same context with the offered width as its least width.
toolkit::Context FullWidth(const toolkit::Context& ctx);

}  // namespace qb::shell::sidebar_parts
