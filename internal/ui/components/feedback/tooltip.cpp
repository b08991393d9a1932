/*
 * Draws a small text chip beside an anchor as a floating layer. The chip lays out its padded text
 * first and the fill beneath takes the resulting size, so it hugs its text. The floating form lays
 * the same chip out twice, once to learn its height and once at its final place, all inside a
 * recording handed to the frame's deferred drawing.
 */
#include "internal/ui/components/feedback/tooltip.h"

#include "internal/ui/components/layers.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;

constexpr toolkit::Color kChipFill = toolkit::Rgba(0x211D2E, 245);
constexpr toolkit::Color kChipText = toolkit::Rgb(0xF3F0F7);

}  // namespace

Dimensions tooltipChip(Context& ctx, const toolkit::Theme& theme, std::string_view text) {
  auto under = [](Context& c, Point size) {
    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, size), static_cast<float>(c.Dp(8)), kChipFill);
  };
  return LayoutOver(ctx, under, [&](Context& c) {
    return toolkit::Inset{7, 11, 7, 11}.Layout(c, [&](Context& lc) {
      return toolkit::LayoutLabel(
          lc, theme, {.weight = toolkit::Weight::kMedium, .sizeSp = theme.textSize * 12 / 16, .color = kChipText}, text);
    });
  });
}

void Tooltip(Context& ctx, const toolkit::Theme& theme, bool show, Point anchor, std::string_view text) {
  if (!show || text.empty()) return;
  const std::uint32_t deferred = ctx.ops->StartRecording();
  const toolkit::Constraints limit = toolkit::Constraints::Loose({ctx.Dp(280), ctx.Dp(96)});
  auto chip = [&](Context& c) { return tooltipChip(c, theme, text); };
  // Measured in a recording that is never drawn.
  const std::uint32_t measure = ctx.ops->StartRecording();
  const Dimensions d = toolkit::Place(ctx, limit, {}, chip);
  ctx.ops->StopRecording(measure);
  // Half the height difference centres the chip: a 48 px anchor and a 30 px chip give y = 9, and a
  // chip taller than the anchor gets a negative y and sticks out above and below.
  toolkit::Place(ctx, limit, {anchor.x + ctx.Dp(10), (anchor.y - d.size.y) / 2}, chip);
  ctx.ops->Defer(ctx.ops->StopRecording(deferred));
}

}  // namespace qb::components
