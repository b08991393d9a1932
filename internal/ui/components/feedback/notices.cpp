/*
 * Draws tone boxes, status banners and empty states. StatusBanner hands its title, message and
 * trailing widget to ToneSurface as content, and ToneSurface pads that content and paints two
 * rounded fills beneath it. ToneSurface and EmptyState raise the minimum width in a copy of the
 * context, so they span the offer while the caller's constraints stay unchanged. Optional parts
 * return empty dimensions before their Inset, so their gap disappears with them.
 */
#include "internal/ui/components/feedback/notices.h"

#include <algorithm>

#include "internal/ui/components/layers.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using toolkit::Rect;
using toolkit::Rigid;
using toolkit::Weight;

Dimensions ToneSurface(Context& ctx, const Theme& theme, StatusTone tone, toolkit::Widget content) {
  const ToneColors colors = semanticFor(theme, tone);
  // Takes the size of the laid-out content, so the box fits it whatever its height.
  auto under = [&](Context& c, Point size) {
    const float r = static_cast<float>(c.Dp(14));
    // The border colour fills the whole box, and the surface on top leaves one pixel of it showing
    // all round. In the other order the border fill would lie over the surface.
    toolkit::FillRounded(c, Rect::FromSize({}, size), r, colors.Border);
    // A radius one pixel smaller keeps the outline even round the corners; the bound of 0 covers a
    // density at which 14 dp rounds to 0 px.
    toolkit::FillRounded(c, {1, 1, size.x - 1, size.y - 1}, std::max(r - 1, 0.0f), colors.Surface);
  };
  Context c = ctx;
  c.constraints.min.x = c.constraints.max.x;
  return LayoutOver(c, under, [&](Context& lc) { return toolkit::Inset{12, 14, 12, 14}.Layout(lc, content); });
}

Dimensions StatusBanner(Context& ctx, const Theme& theme, StatusTone tone, const StatusBannerSpec& banner) {
  auto title = [&](Context& c) {
    return toolkit::LayoutLabel(c, theme,
                                {.weight = Weight::kSemiBold,
                                 .sizeSp = theme.textSize * 14 / 16,
                                 .color = ToneForeground(theme, tone)},
                                banner.Title);
  };
  auto message = [&](Context& c) {
    if (banner.Message.empty()) return Dimensions{};
    return toolkit::Inset{.top = 2}.Layout(c, [&](Context& lc) {
      return toolkit::LayoutLabel(lc, theme, {.sizeSp = theme.textSize * 12 / 16, .color = P(theme).TextSecondary},
                                  banner.Message);
    });
  };
  auto trailing = [&](Context& c) {
    if (!banner.Trailing) return Dimensions{};
    // The 12 dp gap is part of the trailing widget's own width, so the text column ends before it.
    return toolkit::Inset{.left = 12}.Layout(c, *banner.Trailing);
  };
  return ToneSurface(ctx, theme, tone, [&](Context& c) {
    // The text column is the flexible child and takes the width the trailing widget leaves, which
    // pushes that widget to the right edge.
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Flexed(1,
                            [&](Context& fc) {
                              return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(fc, {Rigid(title), Rigid(message)});
                            }),
            Rigid(trailing)});
  });
}

Dimensions EmptyState(Context& ctx, const Theme& theme, std::string_view title, std::string_view message,
                      std::optional<toolkit::Widget> action) {
  Context c = ctx;
  // The minimum height stays the caller's: raising it to 400, say, centres the content within 400
  // px, while a minimum of 0 leaves it at its own height.
  c.constraints.min.x = c.constraints.max.x;
  auto titleLabel = [&](Context& lc) {
    // Text sizes are fractions of the theme's size: with 16 sp the title is 20 and the message 14.
    return toolkit::LayoutLabel(lc, theme,
                                {.stack = toolkit::FontStack::kHeading,
                                 .weight = Weight::kBold,
                                 .sizeSp = theme.textSize * 20 / 16,
                                 .color = P(theme).TextPrimary,
                                 .align = toolkit::TextAlign::kMiddle},
                                title);
  };
  auto messageLabel = [&](Context& lc) {
    if (message.empty()) return Dimensions{};
    return toolkit::Inset{.top = 5}.Layout(lc, [&](Context& ic) {
      return toolkit::LayoutLabel(ic, theme,
                                  {.sizeSp = theme.textSize * 14 / 16,
                                   .color = P(theme).TextSecondary,
                                   .align = toolkit::TextAlign::kMiddle},
                                  message);
    });
  };
  auto actionWidget = [&](Context& lc) {
    if (!action) return Dimensions{};
    // The dereference relies on the check above; the action brings its 16 dp gap with it.
    return toolkit::Inset{.top = 16}.Layout(lc, *action);
  };
  return toolkit::Center(c, [&](Context& cc) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
        cc, {Rigid(titleLabel), Rigid(messageLabel), Rigid(actionWidget)});
  });
}

}  // namespace qb::components
