#pragma once

#include <string>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/theme.h"

struct ImFont;

// How texts are measured and placed by the toolkit's labels and editors.
namespace qb::toolkit {

// The text as the atlas can draw it: characters above U+FFFF (and stray
// bytes) become U+FFFD. Most texts need no copy.
std::string_view DrawableText(std::string_view text, std::string& scratch);

// A font of this frame for a drawable text, with its line metrics in pixels.
struct LineFont {
  ImFont* font = nullptr;  // none when nothing is baked yet
  bool exact = false;
  FontKey key{};
  int lineHeight = 0;
  int baseline = 0;
};
LineFont ResolveFont(Context& ctx, const Theme& theme, FontStack stack, Weight weight, float sizeSp,
                     std::string_view drawable);

// The width of a drawable text in the font.
float TextWidth(const LineFont& font, std::string_view drawable);

// One line of text at `rect` (relative to the current offset).
void AddTextOp(Context& ctx, const LineFont& font, Rect rect, Color color, std::string_view drawable);

}  // namespace qb::toolkit
