/*
 * Lays out the text above and below an input and paints the box around it. Caption and error take
 * no room when their text is empty, so a caller can hand all three parts to the column without
 * asking which are present.
 */
#include "internal/ui/components/inputs/field_parts.h"

#include <algorithm>
#include <string>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Context;
using toolkit::Dimensions;

Dimensions FieldCaption(Context& ctx, const Theme& theme, std::string_view label, bool required,
                        toolkit::Weight weight) {
  // Returns before the inset, whose 8 dp would otherwise remain as a gap above the body.
  if (label.empty()) return {};
  std::string text(label);
  if (required) text += " *";
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](Context& c) {
    return toolkit::LayoutLabel(c, theme, {.weight = weight, .sizeSp = 13, .color = P(theme).TextSecondary}, text);
  });
}

Dimensions FieldError(Context& ctx, const Theme& theme, std::string_view error) {
  if (error.empty()) return {};
  return toolkit::Inset{.top = 4}.Layout(ctx, [&](Context& c) {
    // The size follows the theme: a text size of 16 gives 12, one of 24 gives 18.
    return toolkit::LayoutLabel(
        c, theme, {.weight = toolkit::Weight::kMedium, .sizeSp = theme.textSize * 12 / 16, .color = StatusDanger},
        error);
  });
}

Dimensions FieldColumn(Context& ctx, toolkit::Widget caption, toolkit::Widget body, toolkit::Widget error) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(caption), toolkit::Rigid(body), toolkit::Rigid(error)});
}

void PaintRingedBox(Context& ctx, toolkit::Point size, int radiusPx, int ringPx, toolkit::Color ring,
                    toolkit::Color fill) {
  // The inner radius is the outer one less the ring, so the ring stays equally wide round the
  // corners. A 100 x 40 box with radius 8 and ring 2 is filled from (2, 2) to (98, 38) with radius
  // 6; a ring wider than the radius gives square inner corners.
  const float r = static_cast<float>(radiusPx);
  toolkit::Ring(ctx, toolkit::Rect::FromSize({}, size), r, static_cast<float>(ringPx), ring);
  toolkit::FillRounded(ctx, {ringPx, ringPx, size.x - ringPx, size.y - ringPx}, std::max(r - static_cast<float>(ringPx), 0.0f),
                       fill);
}

}  // namespace qb::components
