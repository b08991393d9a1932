#pragma once

#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/unit.h"

namespace qb::components {

// Bakes the kit's type scale (every stack, weight and size its widgets draw
// with at the theme's default text size of 16 sp) with the characters the
// till's texts need, at the window's density: Latin, Greek and Cyrillic
// letters, punctuation and the amount separators of the till's locales,
// currency signs, arrows and the symbols the kit draws. Called
// when the window starts, so that the first showing of a page bakes
// nothing on its frame.
void PreloadKitFonts(toolkit::FontRegistry& fonts, toolkit::Metric metric);

}  // namespace qb::components
