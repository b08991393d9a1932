/*
 * Lays out a text as a single op, shortened when it is too wide. The text is copied so its line
 * breaks can be overwritten in place; then the font is resolved, the width tested, and whole
 * characters trimmed by cut if needed.
 */
#include "internal/ui/toolkit/text/line_label.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "internal/ui/toolkit/text/text_metrics.h"
#include "internal/utf8/utf8.h"

namespace qb::toolkit {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The longest start of `text` that leaves room for the ellipsis, without
// the spaces it ends on. Glyphs are placed without kerning, so widths add.
std::string cut(const LineFont& font, std::string_view text, float maxWidth) {
  // With maxWidth 100, an ellipsis of 12 and characters of 10, room is 88 and eight characters
  // stay. If the ellipsis alone is too wide, room is negative and nothing but the ellipsis is
  // returned.
  const float room = maxWidth - TextWidth(font, kEllipsis);
  float used = 0;
  std::size_t end = 0;
  for (std::size_t next = 0; next < text.size();) {
    const std::size_t at = next;
    utf8::NextRune(text, next);
    used += TextWidth(font, text.substr(at, next - at));
    if (used > room) break;
    end = next;
  }
  std::string_view kept = text.substr(0, end);
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  return std::string(kept) + std::string(kEllipsis);
}

}  // namespace

Dimensions LayoutLineLabel(Context& ctx, const Theme& theme, const LabelStyle& style, std::string_view rawText) {
  std::string scratch;
  std::string line(DrawableText(rawText, scratch));
  std::ranges::replace(line, '\n', ' ');
  // The ellipsis is included before it is known to be needed, because that test itself needs the
  // font.
  const LineFont font = ResolveFont(ctx, theme, style.stack, style.weight, style.sizeSp, line + std::string(kEllipsis));
  if (font.font == nullptr) return {};
  const float maxWidth = static_cast<float>(std::max(ctx.constraints.max.x, 1));
  if (TextWidth(font, line) > maxWidth) line = cut(font, line, maxWidth);
  // A lone ellipsis can still exceed the maximum, hence the min.
  const int width = std::min(static_cast<int>(std::ceil(TextWidth(font, line))), ctx.constraints.max.x);
  const Point size = ctx.constraints.Constrain({width, font.lineHeight});
  int x = 0;
  if (style.align == TextAlign::kMiddle) x = (size.x - width) / 2;
  if (style.align == TextAlign::kEnd) x = size.x - width;
  AddTextOp(ctx, font, {x, 0, x + width, font.lineHeight}, style.color, line);
  return {size, font.baseline};
}

}  // namespace qb::toolkit
