/*
 * Draws small status marks: a label in a filled pill, an unread count, and a dot with a connection
 * text. StatusBadge and UnreadBadge hand their content to Pill, which paints the fill beneath it
 * in the size it took. ConnectionBadge has no pill and sets StatusDot beside a plain label.
 * SmallLabel gives all three the same text size.
 */
#include "internal/ui/components/feedback/badges.h"

#include <charconv>

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Dimensions;
using toolkit::Rect;
using toolkit::Weight;

// The content over a 12 dp rounded pill of its own size.
Dimensions Pill(Context& ctx, Color fill, Widget content) {
  auto under = [&](Context& c, Point size) {
    toolkit::FillRounded(c, Rect::FromSize({}, size), static_cast<float>(c.Dp(12)), fill);
  };
  return LayoutOver(ctx, under, content);
}

Dimensions SmallLabel(Context& ctx, const Theme& theme, Weight weight, Color color, std::string_view text) {
  // Three quarters of the theme's size: 16 gives 12.
  return toolkit::LayoutLabel(ctx, theme, {.weight = weight, .sizeSp = theme.textSize * 12 / 16, .color = color}, text);
}

}  // namespace

Dimensions StatusBadge(Context& ctx, const Theme& theme, std::string_view text, Color background) {
  return Pill(ctx, background, [&](Context& c) {
    return toolkit::Inset{3, 10, 3, 10}.Layout(
        c, [&](Context& ic) { return SmallLabel(ic, theme, Weight::kNormal, OnAccent, text); });
  });
}

Dimensions UnreadBadge(Context& ctx, const Theme& theme, long long count) {
  if (count < 1) return {};
  // Declared outside the branch because `text` may point into it until the layout below is done.
  char digits[24];
  std::string_view text = "99+";
  // 99 is shown as it is, 100 becomes 99+. At most two digits are written, so the conversion
  // cannot run out of room.
  if (count < 100) {
    auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    // to_chars writes no terminating zero, so the length comes from its end pointer.
    text = std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  return Pill(ctx, BadgeAccent, [&](Context& c) {
    return toolkit::Inset{3, 10, 3, 8}.Layout(c, [&](Context& ic) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          ic, {toolkit::Rigid([&](Context& x) { return LayoutIcon(x, Icons().unread, 13, OnAccent); }),
               toolkit::Rigid([&](Context& x) {
                 return toolkit::Inset{.left = 4}.Layout(
                     x, [&](Context& lc) { return SmallLabel(lc, theme, Weight::kSemiBold, OnAccent, text); });
               })});
    });
  });
}

Dimensions ConnectionBadge(Context& ctx, const Theme& theme, bool connected) {
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](Context& c) { return StatusDot(c, 8, connected ? StatusSuccess : StatusWarning); }),
            toolkit::Rigid([&](Context& c) {
              return toolkit::Inset{.left = 6}.Layout(c, [&](Context& lc) {
                return SmallLabel(lc, theme, Weight::kNormal, P(theme).TextSecondary,
                                  connected ? "Connected" : "Offline");
              });
            })});
}

Dimensions StatusDot(Context& ctx, float diameterDp, Color color) {
  const int s = ctx.Dp(diameterDp);
  if (s <= 0) return {};
  // The half is a whole number: a 13 px dot gets a radius of 6.
  toolkit::FillRounded(ctx, {0, 0, s, s}, static_cast<float>(s / 2), color);
  return {{s, s}};
}

}  // namespace qb::components
