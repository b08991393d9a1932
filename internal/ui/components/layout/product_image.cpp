#include "internal/ui/components/layout/product_image.h"

#include <unicode/uchar.h>

#include "internal/ui/components/color.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::components {

using toolkit::Context;
using toolkit::Dimensions;

std::string productInitials(std::string_view name) {
  std::string out;
  int found = 0;
  // Each word gives its first letter or decimal digit, so "(big) mac" becomes "BM". A word with
  // neither is passed over without using up a place: in "½ kilo rice" the fraction is no decimal
  // digit, and the result is "KR".
  for (std::string_view word : utf8::SplitWords(name)) {
    for (std::size_t i = 0; i < word.size();) {
      const utf8::Rune rune = utf8::DecodeRune(word, i);
      const auto c = static_cast<UChar32>(rune.value);
      if (u_isalpha(c) || u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
        // Upper-cases just this rune's bytes, one rune at a time, so ß stays ß and does not grow
        // to two letters.
        utf8::AppendUpperEachRune(out, word.substr(i, rune.width));
        ++found;
        break;
      }
      // Advances by the decoded width, so the next read starts at a rune boundary.
      i += rune.width;
    }
    if (found == 2) break;
  }
  // Covers the empty name as well as one made of punctuation.
  return found == 0 ? "P" : out;
}

Dimensions ProductImageFallback(Context& ctx, const Theme& theme, std::string_view name, float sizeDp) {
  const bool dark = IsDark(theme);
  const Palette& p = PaletteFor(theme);
  const toolkit::Color outline = MixColor(p.Border, BrandPrimary, 0.30f);
  const toolkit::Color fill = dark ? MixColor(p.SurfaceElevated, BrandPrimary, 0.18f) : MixColor(p.Surface, BrandPrimary, 0.10f);
  const toolkit::Color ink = dark ? BrandLight : BrandDark;
  const int s = ctx.Dp(sizeDp);
  const int r = ctx.Dp(8);
  const int o = ctx.Dp(1);
  const std::string initials = productInitials(name);
  return toolkit::Stack{.alignment = toolkit::Direction::kCenter}.Layout(
      ctx, {toolkit::Stacked([&](Context& c) {
              // The outline is a full square that the inset fill then covers, leaving a ring. For
              // 64 dp at density 1 the fill spans 1 to 63 with radius 7 inside 8.
              toolkit::FillRounded(c, {0, 0, s, s}, static_cast<float>(r), outline);
              toolkit::FillRounded(c, {o, o, s - o, s - o}, static_cast<float>(std::max(r - o, 0)), fill);
              return Dimensions{{s, s}};
            }),
            toolkit::Stacked([&](Context& c) {
              // The size is a constant and not taken from the theme, so a larger text setting does
              // not make the initials outgrow the tile.
              return toolkit::LayoutLabel(c, theme,
                                          {.stack = toolkit::FontStack::kHeading,
                                           .weight = toolkit::Weight::kBold,
                                           .sizeSp = 14,
                                           .color = ink,
                                           .align = toolkit::TextAlign::kMiddle},
                                          initials);
            })});
}

}  // namespace qb::components
