/*
 * Prepares, measures and records text for the label layouts. The callers go in order:
 * DrawableText, ResolveFont for a font and its metrics, TextWidth, then AddTextOp.
 */
#include "internal/ui/toolkit/text/text_metrics.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/utf8/utf8.h"

namespace qb::toolkit {

// The result views either text or scratch, so both must outlive it, and text must not itself point
// into scratch, which is cleared before the rewrite.
std::string_view DrawableText(std::string_view text, std::string& scratch) {
  bool ascii = std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (ascii) return text;
  bool clean = true;
  for (std::size_t i = 0; i < text.size() && clean;) {
    utf8::Rune r = utf8::DecodeRune(text, i);
    clean = !r.Invalid() && r.value <= 0xFFFF;
    i += r.width;
  }
  if (clean) return text;
  scratch.clear();
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = utf8::NextRune(text, i);
    utf8::AppendRune(scratch, c > 0xFFFF ? utf8::kReplacement : c);
  }
  return scratch;
}

LineFont ResolveFont(Context& ctx, const Theme& theme, FontStack stack, Weight weight, float sizeSp,
                     std::string_view drawable) {
  LineFont out;
  // At least one pixel, so the scale below cannot become zero.
  out.key = {stack, weight, std::max(ctx.Sp(sizeSp), 1)};
  FontUse use = theme.fonts->Use(out.key, drawable);
  if (use.font == nullptr) return out;
  out.font = use.font;
  out.exact = use.exact;
  // The font may be baked at another size than asked. FontSize 32 for 16 px gives 0.5; with Ascent
  // 30 and Descent -8 the line height is 19 and the baseline 15. Descent is negative, so
  // subtracting it adds.
  const float scale = static_cast<float>(out.key.px) / use.font->FontSize;
  out.lineHeight = static_cast<int>(std::ceil((use.font->Ascent - use.font->Descent) * scale));
  out.baseline = static_cast<int>(std::lround(use.font->Ascent * scale));
  return out;
}

float TextWidth(const LineFont& font, std::string_view s) {
  if (font.font == nullptr || s.empty()) return 0;
  return font.font->CalcTextSizeA(static_cast<float>(font.key.px), FLT_MAX, 0, s.data(), s.data() + s.size()).x;
}

void AddTextOp(Context& ctx, const LineFont& font, Rect rect, Color color, std::string_view drawable) {
  auto [begin, end] = ctx.ops->AddText(drawable);
  ctx.ops->Add({.kind = OpKind::kText, .flag = font.exact, .rect = rect, .color = color, .begin = begin, .end = end,
                .ptr = font.font, .font = font.key});
}

}  // namespace qb::toolkit
