/*
 * Draws the navigation items in their two forms, a wide row with its label and an icon cell for
 * the rail, and the section headings of the wide form. Both forms go the same way: decode the icon
 * if needed, open a clickable area, advance the item's hover motion, paint the highlight, then put
 * the icon and the badge over it. They share the helpers for these parts, so shade, fallback
 * character and count text agree. ActiveIndex decides which item is highlighted; drawing changes
 * the item's own Icon and Motion.
 */
#include <string_view>

#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/sidebar/sidebar_parts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window_host.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/utf8.h"

namespace qb::shell {
namespace {

using sidebar_parts::TextSp;
using toolkit::Dimensions;
using toolkit::Inset;
using toolkit::Rigid;

// The height of a rail cell. The wide row has no fixed height: insets of 12 dp above and below a
// 20 dp icon come to the same 44, and taller text makes it grow.
constexpr float kItemHeightDp = 44;
constexpr float kActiveBarWidthDp = 3;
// Taken off both ends of the bar: on a 44 dp row it runs from 10 to 34.
constexpr float kActiveBarInsetDp = 10;
constexpr float kBadgeInsetDp = 2;
// How far an inactive label turns to brand at full hover.
constexpr float kHoverLabelMix = 0.72f;

// The highlight under an item: the active shade, or the hover shade fading
// in and out with `hover`.
void ItemBackground(toolkit::Context& ctx, toolkit::Point size, bool active, float hover,
                    const components::Palette& p) {
  const toolkit::Rect area = toolkit::Rect::FromSize({}, size);
  const float radius = static_cast<float>(ctx.Dp(sidebar_parts::kCornerDp));
  // The active shade wins over any hover. An item at rest gets no fill at all, and the hover shade
  // is mixed up from an empty colour, so at 0.5 it is half way in.
  if (active) {
    toolkit::FillRounded(ctx, area, radius, p.SidebarActive);
  } else if (hover > 0.001f) {
    toolkit::FillRounded(ctx, area, radius, components::MixColor({}, p.SidebarHover, hover));
  }
}

// The decoded icon `widthDp` wide, its height in proportion; without one,
// the label's first character, centred in a square of that width.
Dimensions ItemIcon(toolkit::Context& ctx, const toolkit::Theme& theme, const NavItem& item, float widthDp,
                    float glyphSp, toolkit::Color glyphColor) {
  const toolkit::Point px = item.Icon.Size();
  // A width of 0 means there is no decoded icon; the test also keeps the division below from
  // dividing by zero.
  if (px.x > 0) {
    const int w = ctx.Dp(widthDp);
    // The product is widened to 64 bits before the division, so a large picture cannot overflow
    // int. A picture of 48 by 24 drawn 20 px wide gets 20 * 24 / 48 = 10 px of height.
    const int h = static_cast<int>(static_cast<long long>(w) * px.y / px.x);
    toolkit::DrawImage(ctx, item.Icon.Texture(), toolkit::Rect::FromSize({}, {w, h}), {0, 0, 1, 1});
    return {{w, h}};
  }
  // With neither icon nor label there is no character to decode, and the icon takes no room.
  if (item.Label.empty()) return {};
  // Cut by the decoded width and not at one byte: the first character of "Ärger" takes two bytes,
  // and half of it would not be valid text.
  const std::string_view first = std::string_view(item.Label).substr(0, utf8::DecodeRune(item.Label, 0).width);
  const int box = ctx.Dp(widthDp);
  sidebar_parts::DrawCentred(ctx, {box, box}, [&](toolkit::Context& c) {
    return toolkit::LayoutLabel(c, theme, {.sizeSp = glyphSp, .color = glyphColor}, first);
  });
  return {{box, box}};
}

// Both callers leave out counts below 1 before coming here; there is no such test in this helper.
Dimensions ItemBadge(toolkit::Context& ctx, const toolkit::Theme& theme, int badge) {
  return components::StatusBadge(ctx, theme, NavBadgeText(badge), components::BrandPrimary);
}

}  // namespace

Dimensions Sidebar::layoutSectionLabel(toolkit::Context& ctx, const toolkit::Theme& theme,
                                       std::string_view section) const {
  // No heading and no insets either, so items without a section follow each other with no gap.
  if (section.empty()) return {};
  return Inset{.top = 12, .right = 12, .bottom = 4, .left = 20}.Layout(ctx, [&](toolkit::Context& c) {
    // A fixed 10 sp: the headings do not grow with the theme's text size.
    return toolkit::LayoutLabel(c, theme,
                                {.stack = toolkit::FontStack::kMono,
                                 .weight = toolkit::Weight::kSemiBold,
                                 .sizeSp = 10,
                                 .color = components::PaletteFor(theme).TextTertiary},
                                utf8::ToUpper(section));
  });
}

// `index` must be a position in Items. The widgets below refer to the item in place, so Items must
// not be replaced while they run.
Dimensions Sidebar::navItem(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  NavItem& item = Items[static_cast<std::size_t>(index)];
  const bool active = index == ActiveIndex;
  const components::Palette& p = components::PaletteFor(theme);
  // Comes before the layout because ItemIcon looks only at what is already decoded.
  item.ensureIcon(host_.Textures());
  return Inset{.right = 8, .bottom = 2, .left = 8}.Layout(ctx, [&](toolkit::Context& c) {
    toolkit::Context full = sidebar_parts::FullWidth(c);
    return components::SurfaceClickable(
        full, item.Click,
        [&](toolkit::Context& cc) {
          // Advanced for the active item too, though it shows no hover, so its fade is already
          // current when the highlight moves elsewhere.
          const float hover = item.Motion.Update(cc, item.Click.Hovered(), item.Click.Pressed()).hover;
          auto under = [&](toolkit::Context& uc, toolkit::Point size) {
            ItemBackground(uc, size, active, hover, p);
            if (!active) return;
            const int bar = uc.Dp(kActiveBarWidthDp);
            // The radius is halved as an integer: a bar of 3 px gets 1, not 1.5.
            toolkit::FillRounded(uc, {0, uc.Dp(kActiveBarInsetDp), bar, size.y - uc.Dp(kActiveBarInsetDp)},
                                 static_cast<float>(bar / 2), components::BrandPrimary);
          };
          // The styles differ only in weight and colour. At a hover of 0.5 an inactive label is
          // 0.36 of the way from secondary to brand; the active one has no hover term.
          const toolkit::LabelStyle label =
              active ? toolkit::LabelStyle{.stack = toolkit::FontStack::kBody,
                                           .weight = toolkit::Weight::kSemiBold,
                                           .sizeSp = theme.textSize,
                                           .color = p.TextPrimary}
                     : toolkit::LabelStyle{.stack = toolkit::FontStack::kBody,
                                           .weight = toolkit::Weight::kMedium,
                                           .sizeSp = theme.textSize,
                                           .color = components::MixColor(p.TextSecondary, components::BrandPrimary,
                                                                         kHoverLabelMix * hover)};
          auto icon = [&](toolkit::Context& x) {
            return ItemIcon(x, theme, item, 20, TextSp(theme, 14), p.TextSecondary);
          };
          auto text = [&](toolkit::Context& x) {
            return Inset{.left = 12}.Layout(
                x, [&](toolkit::Context& tc) { return toolkit::LayoutLabel(tc, theme, label, item.Label); });
          };
          auto badge = [&](toolkit::Context& x) {
            // Returning before the inset drops the 8 dp gap as well, so without a count the label
            // has that width too.
            if (item.Badge < 1) return Dimensions{};
            return Inset{.left = 8}.Layout(x, [&](toolkit::Context& bc) { return ItemBadge(bc, theme, item.Badge); });
          };
          return components::LayoutOver(cc, under, [&](toolkit::Context& lc) {
            return Inset{.top = 12, .right = 12, .bottom = 12, .left = 16}.Layout(lc, [&](toolkit::Context& ic) {
              const toolkit::Flex row{.alignment = toolkit::Alignment::kMiddle};
              return row.Layout(ic, {Rigid(icon), toolkit::Flexed(1, text), Rigid(badge)});
            });
          });
        },
        item.Label);
  });
}

Dimensions Sidebar::navItemCollapsed(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  NavItem& item = Items[static_cast<std::size_t>(index)];
  const bool active = index == ActiveIndex;
  const components::Palette& p = components::PaletteFor(theme);
  item.ensureIcon(host_.Textures());
  return Inset{.right = 4, .bottom = 2, .left = 4}.Layout(ctx, [&](toolkit::Context& c) {
    toolkit::Context full = sidebar_parts::FullWidth(c);
    return components::PointerClickable(
        full, item.Click,
        [&](toolkit::Context& cc) {
          const float hover = item.Motion.Update(cc, item.Click.Hovered(), item.Click.Pressed()).hover;
          // On a 64 dp rail the two 4 dp insets leave a cell 56 dp wide; Constrain keeps it within
          // the limits offered.
          const toolkit::Point size = cc.constraints.Constrain({cc.constraints.max.x, cc.Dp(kItemHeightDp)});
          ItemBackground(cc, size, active, hover, p);
          sidebar_parts::DrawCentred(cc, size, [&](toolkit::Context& x) {
            return ItemIcon(x, theme, item, 22, theme.textSize, active ? p.TextPrimary : p.TextSecondary);
          });
          if (item.Badge > 0) {
            // Measured before it is placed, because aligning to the right edge needs its width: in
            // a 56 px cell a 30 px badge goes to x = 56 - 2 - 30 = 24 and y = 2. Its recording is
            // played after the icon, so the badge lies on top.
            toolkit::Measured badge = toolkit::Measure(cc, toolkit::Constraints::Loose(size), [&](toolkit::Context& x) {
              return ItemBadge(x, theme, item.Badge);
            });
            const int inset = cc.Dp(kBadgeInsetDp);
            cc.ops->SetOffset(badge.slot, {size.x - inset - badge.dims.size.x, inset});
            cc.ops->Call(badge.recording);
          }
          // Only the cell's size is reported, so a badge does not change the height of a rail
          // item.
          return Dimensions{size};
        },
        item.Label);
  });
}

}  // namespace qb::shell
