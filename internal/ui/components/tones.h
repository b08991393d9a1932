#pragma once

#include "internal/ui/components/palette.h"

namespace qb::components {

// 0 info, 1 success, 2 warning, 3 danger; any other value counts as info.
using StatusTone = int;
inline constexpr StatusTone ToneInfo = 0;
inline constexpr StatusTone ToneSuccess = 1;
inline constexpr StatusTone ToneWarning = 2;
inline constexpr StatusTone ToneDanger = 3;

struct ToneColors {
  Color Solid{};       // dots, solid marks
  Color Foreground{};  // text and icons in the tone
  Color Surface{};     // fill of a tone box or banner
  Color Border{};      // outline of a tone box or banner
};

ToneColors SuccessColors(const Theme& theme);
ToneColors WarningColors(const Theme& theme);
ToneColors DangerColors(const Theme& theme);
ToneColors InfoColors(const Theme& theme);

// The tone's colours for the theme; for the tone surfaces and banners.
ToneColors semanticFor(const Theme& theme, StatusTone tone);

// The colour of texts drawn in a tone.
Color ToneForeground(const Theme& theme, StatusTone tone);

}  // namespace qb::components
