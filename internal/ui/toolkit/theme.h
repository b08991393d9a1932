#pragma once

#include "internal/ui/toolkit/geometry.h"

namespace qb::toolkit {

class FontRegistry;

// The four colours of the toolkit theme.
struct ThemePalette {
  Color bg{255, 255, 255, 255};
  Color fg{0, 0, 0, 255};
  Color contrastBg{0x8B, 0x5C, 0xF6, 255};
  Color contrastFg{255, 255, 255, 255};
};

// Handed to every widget: colours, the base text size in sp, the least
// length of a control a finger must hit in dp, and the fonts.
struct Theme {
  ThemePalette palette{};
  float textSize = 16;
  float fingerSize = 38;
  FontRegistry* fonts = nullptr;  // not owned; must outlive the frames
};

}  // namespace qb::toolkit
