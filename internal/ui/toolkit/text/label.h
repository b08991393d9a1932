#pragma once

#include <cstdint>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::toolkit {

enum class TextAlign : std::uint8_t { kStart, kMiddle, kEnd };

struct LabelStyle {
  FontStack stack = FontStack::kDefault;
  Weight weight = Weight::kNormal;
  float sizeSp = 16;
  Color color{0, 0, 0, 255};
  TextAlign align = TextAlign::kStart;
};

// A text wrapped at word boundaries to the maximum width (a word wider than
// that is cut between characters); each line is aligned on its own within
// the label's width. Characters above U+FFFF draw as the fallback glyph.
Dimensions LayoutLabel(Context& ctx, const Theme& theme, const LabelStyle& style, std::string_view text);

}  // namespace qb::toolkit
