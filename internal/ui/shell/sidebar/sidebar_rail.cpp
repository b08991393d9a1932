/*
 * Lays out the collapsed sidebar as one narrow column: logo mark, connection dot, rule and items
 * from the top, expand and theme buttons at the foot. layoutCollapsed wraps each block in a
 * closure that sets its margins, then hands the closures to a vertical Flex, whose order is the
 * order on screen. The blocks read the sidebar's state, such as Connected and IsDark, and lay out
 * its clickables, but do not act on clicks. Both round buttons draw through RoundFace.
 */
#include <string_view>

#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/feedback/tooltip.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/sidebar/sidebar_parts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::shell {
namespace {

using toolkit::Dimensions;
using toolkit::Inset;
using toolkit::Rigid;

// The rail's dot when the cloud link is healthy; offline it is AccentRed.
constexpr toolkit::Color kRailOnline = toolkit::Rgb(0x22C55E);
constexpr float kMarkWidthDp = 40;
constexpr float kExpandCircleDp = 40;
constexpr float kThemeCircleDp = 32;

// The block centred across the rail, `bottomDp` above the next.
Dimensions CentredAcross(toolkit::Context& ctx, float bottomDp, toolkit::Widget block) {
  return Inset{.bottom = bottomDp}.Layout(ctx, [&](toolkit::Context& c) {
    // Align centres within the least width it is given, so the row is first stretched to the whole
    // rail.
    toolkit::Context row = sidebar_parts::FullWidth(c);
    return toolkit::Align(row, toolkit::Direction::kN, block);
  });
}

// A round button's face: a circle `circleDp` across while hovered, and the
// mark at its centre; as large as the clickable's least size.
Dimensions RoundFace(toolkit::Context& ctx, float circleDp, bool hovered, toolkit::Color fill, toolkit::Widget mark) {
  const int d = ctx.Dp(circleDp);
  // The face may be larger than the circle: with a 32 px circle and a 44 px minimum it is 44 px,
  // and the circle sits 6 px in from each side.
  const toolkit::Point size = ctx.constraints.Constrain({d, d});
  if (hovered) {
    toolkit::FillRounded(ctx, toolkit::Rect::FromSize({(size.x - d) / 2, (size.y - d) / 2}, {d, d}),
                         static_cast<float>(d) / 2, fill);
  }
  sidebar_parts::DrawCentred(ctx, size, mark);
  return {size};
}

}  // namespace

Dimensions Sidebar::layoutCollapsed(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& p = components::PaletteFor(theme);
  // The closures below capture locals by reference and run inside column.Layout, so none of them
  // may be kept past this call.
  auto mark = [&](toolkit::Context& c) { return layoutLogoMark(c); };
  auto dot = [&](toolkit::Context& c) {
    return CentredAcross(c, 12, [&](toolkit::Context& x) { return layoutConnectionDot(x, theme); });
  };
  auto rule = [&](toolkit::Context& c) {
    return Inset{.right = 8, .left = 8}.Layout(c, [&](toolkit::Context& rc) { return divider(rc, p.Divider); });
  };
  // One under the other and never scrolled: the rail shows every item.
  auto items = [&](toolkit::Context& c) {
    return Inset{.top = 8}.Layout(c, [&](toolkit::Context& ic) {
      const int width = ic.constraints.max.x;
      // The width is fixed and the height is left to the item; `y` then advances by the height
      // each one reports, so items need not be equally tall.
      const toolkit::Constraints row{{width, 0}, {width, ic.constraints.max.y}};
      int y = 0;
      for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        y += toolkit::Place(ic, row, {0, y}, [&](toolkit::Context& rc) { return navItemCollapsed(rc, theme, i); })
                 .size.y;
      }
      return Dimensions{{width, y}};
    });
  };
  // The flexed child gets the leftover height as its minimum; by returning that it pushes the two
  // buttons to the foot of the rail.
  auto filler = [](toolkit::Context& c) { return Dimensions{c.constraints.min}; };
  auto expand = [&](toolkit::Context& c) {
    return CentredAcross(c, 8, [&](toolkit::Context& x) { return layoutCollapseIcon(x, theme); });
  };
  auto themeButton = [&](toolkit::Context& c) {
    return CentredAcross(c, 16, [&](toolkit::Context& x) { return layoutRailThemeButton(x, theme); });
  };
  const toolkit::Flex column{.axis = toolkit::Axis::kVertical};
  return column.Layout(ctx, {
      Rigid(mark),
      Rigid(dot),
      Rigid(rule),
      Rigid(items),
      toolkit::Flexed(1, filler),
      Rigid(expand),
      Rigid(themeButton),
  });
}

// The mark keeps its 40 dp even where the rail's 16 dp sides leave less,
// centred; a mark that did not decode leaves only the space above and below.
Dimensions Sidebar::layoutLogoMark(toolkit::Context& ctx) const {
  const int top = ctx.Dp(32), bottom = ctx.Dp(12);
  const int width = ctx.constraints.max.x;
  const int markWidth = iconLogoSize().x > 0 ? ctx.Dp(kMarkWidthDp) : 0;
  // The mark has its own loose constraints, so the rail cannot squeeze it. In 64 px a 40 px mark
  // starts at 12; in 32 px the offset is -4 and it hangs over equally on both sides.
  const toolkit::Dimensions mark = toolkit::Place(
      ctx, toolkit::Constraints::Loose({markWidth, ctx.constraints.max.y}), {(width - markWidth) / 2, top},
      [&](toolkit::Context& c) { return iconLogo_.Layout(c, kMarkWidthDp); });
  return {{width, top + mark.size.y + bottom}};
}

// One `status` text serves as both tooltip and description, so the two cannot disagree. The
// clickable supplies the hover state.
Dimensions Sidebar::layoutConnectionDot(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const std::string_view status = Connected ? "Connected" : "Offline";
  auto dot = [&](toolkit::Context& c) {
    const Dimensions drawn = components::StatusDot(c, 8, Connected ? kRailOnline : components::AccentRed);
    // The tooltip needs the dot's size, so it comes after the dot, and it adds nothing to the size
    // returned.
    components::Tooltip(c, theme, ConnInfo.Hovered(), drawn.size, status);
    return drawn;
  };
  return ConnInfo.Layout(ctx, dot, {.role = toolkit::Role::kNone, .description = status});
}

Dimensions Sidebar::layoutCollapseIcon(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& p = components::PaletteFor(theme);
  return components::SurfaceClickable(
      ctx, CollapseBtn,
      [&](toolkit::Context& c) {
        // Read once, so that the circle and the chevron's colour change together.
        const bool hot = CollapseBtn.Hovered();
        return RoundFace(c, kExpandCircleDp, hot, p.SidebarHover, [&](toolkit::Context& mc) {
          return chevron(mc, false, 14, 1.5f, hot ? components::BrandPrimary : p.TextTertiary);
        });
      },
      "Expand");
}

// IsDark picks the dot and the tip, while the hover shade comes from `theme`. The tip names the
// mode a click leads to; the dot stands for the present one.
Dimensions Sidebar::layoutRailThemeButton(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& p = components::PaletteFor(theme);
  const std::string_view tip = IsDark ? "Switch to light mode" : "Switch to dark mode";
  return components::SurfaceClickable(
      ctx, ThemeToggle,
      [&](toolkit::Context& c) {
        const Dimensions face =
            RoundFace(c, kThemeCircleDp, ThemeToggle.Hovered(), p.SidebarHover, [&](toolkit::Context& mc) {
              return components::StatusDot(mc, 8,
                                           IsDark ? sidebar_parts::kThemeDotDark : sidebar_parts::kThemeDotLight);
            });
        components::Tooltip(c, theme, ThemeToggle.Hovered(), face.size, tip);
        return face;
      },
      tip);
}

}  // namespace qb::shell
