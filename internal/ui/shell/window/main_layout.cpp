/*
 * Lays out one frame of the main window: the sidebar, a divider, and a content column holding the
 * alert, the active screen and the banners. LayoutMain measures the alert first because its height
 * pushes the screen down, then lays the banners out after the screen so that they lie over it. The
 * caller's BannerBand and Tween carry the state from frame to frame.
 */
#include "internal/ui/shell/window/main_layout.h"

#include <algorithm>

#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::shell {

toolkit::Inset ContentInset(std::string_view activeID) {
  if (activeID == kCheckoutScreen.ID) return toolkit::Inset::Uniform(16);
  return {.top = 20, .right = 24, .bottom = 24, .left = 24};
}

toolkit::Color SidebarDividerColor(const toolkit::Theme& theme) {
  toolkit::Color c = components::P(theme).Divider;
  c.a = static_cast<std::uint8_t>(c.a >> 1);
  return c;
}

int PageEntryOffsetPx(const toolkit::Context& ctx, float v) {
  // The cast drops the fraction: with a shift of 8 px and v at 0.875, 8 * 0.125 gives 1 px; at v =
  // 1 the screen is at rest.
  return static_cast<int>(static_cast<float>(ctx.Dp(kPageEntryShiftDp)) * (1 - v));
}

int LayoutBanners(toolkit::Context& ctx, const toolkit::Theme& theme, std::span<Banner* const> banners,
                  toolkit::Point at, toolkit::Point room) {
  // Opaque, since a banner's own surface may be a tint.
  auto backing = [&](toolkit::Context& c, toolkit::Point bannerSize) {
    if (bannerSize.y > 0) toolkit::Fill(c, toolkit::Rect::FromSize({}, bannerSize), theme.palette.bg);
  };
  int height = 0;
  for (Banner* banner : banners) {
    // Beneath the banner's controls: a press on the rest of it stays off the
    // screen it lies over.
    const std::uint32_t cover = toolkit::AddInputArea(ctx, banner, {});
    const toolkit::Point origin{at.x, at.y + height};
    const toolkit::Dimensions d =
        toolkit::Place(ctx, toolkit::Constraints::Loose({room.x, room.y - height}), origin, [&](toolkit::Context& c) {
          return components::LayoutOver(c, backing, [&](toolkit::Context& b) { return banner->Layout(b, theme); });
        });
    // The area had to be added before the banner to lie beneath its controls, but its size is
    // known only now. A banner of no height leaves it empty.
    ctx.ops->At(cover).rect = toolkit::Rect::FromSize(origin, d.size);
    height += d.size.y;
  }
  return height;
}

toolkit::Dimensions LayoutMain(toolkit::Context& ctx, const toolkit::Theme& theme, const MainLayoutParts& parts) {
  const toolkit::Point size = ctx.constraints.max;
  const toolkit::Dimensions side = toolkit::Place(ctx, {{0, size.y}, {size.x, size.y}}, {}, parts.sidebar);
  const int dividerAt = side.size.x;
  const int contentAt = dividerAt + ctx.Dp(1);
  toolkit::Fill(ctx, {dividerAt, 0, contentAt, size.y}, SidebarDividerColor(theme));

  // Clamped, as a window narrower than the sidebar and divider would give a negative width.
  const int contentWidth = std::max(size.x - contentAt, 0);
  const int alertHeight = parts.alert ? LayoutBanners(ctx, theme, std::span(&parts.alert, 1), {contentAt, 0},
                                                      {contentWidth, size.y})
                                      : 0;
  const int screenHeight = std::max(size.y - alertHeight, 0);
  if (parts.active != nullptr) {
    // Read without a null check, so pageEntry must be set whenever active is.
    const float v = parts.pageEntry->Value(ctx, 1, kPageEntryDuration);
    const toolkit::Inset inset = ContentInset(parts.activeID);
    toolkit::Place(ctx, toolkit::Constraints::Exact({contentWidth, screenHeight}),
                   {contentAt + PageEntryOffsetPx(ctx, v), alertHeight}, [&](toolkit::Context& c) {
                     return inset.Layout(c, [&](toolkit::Context& inner) { return parts.active->Layout(inner, theme); });
                   });
  }
  const int top =
      alertHeight + LayoutBanners(ctx, theme, parts.banners, {contentAt, alertHeight}, {contentWidth, screenHeight});
  if (top > 0) toolkit::Fill(ctx, {contentAt, top, size.x, top + ctx.Dp(1)}, components::P(theme).Divider);
  if (BannerBand* band = parts.band) {
    // Compared before heightPx is overwritten. Growth alone restarts the guard: 40 to 80 px does,
    // 80 to 40 does not.
    if (top > band->heightPx) band->grewAt = ctx.now;
    band->heightPx = top;
    if (top > 0) components::GuardPresses(ctx, band, {contentAt, 0, size.x, top}, band->grewAt);
    // A change either way counts, since the screen shifts down or up with the alert.
    if (alertHeight != band->alertPx) band->movedAt = ctx.now;
    band->alertPx = alertHeight;
    // Passes the address of alertPx, which differs from band, the one given for the guard above.
    components::GuardPresses(ctx, &band->alertPx, {contentAt, 0, size.x, size.y}, band->movedAt);
  }
  return {size, 0};
}

}  // namespace qb::shell
