/*
 * Draws the wide form of the navigation column and picks, on each frame, one of two arrangements
 * for the same blocks. layoutExpanded wraps the block methods below it in small widgets, measures
 * them all, and then either scrolls the column as a whole or keeps the lower blocks at its foot
 * under a navigation list that scrolls by itself. The block methods read the sidebar's display
 * fields and attach its Clickable members, whose hover state also picks some of the colours. No
 * callback runs here: clicks on these areas are acted on at the start of a later Layout.
 */
#include <algorithm>
#include <array>
#include <string_view>

#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/shell/sidebar/sidebar_parts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::shell {
namespace {

using sidebar_parts::TextSp;
using toolkit::Dimensions;
using toolkit::Inset;
using toolkit::Rigid;

// Of the 272 dp column, margins of 20 dp on both sides leave 232, so a logo of this width leaves
// 120 dp for the connection badge beside it.
constexpr float kLogoWidthDp = 112;
// Height offered to a block measured for the column's natural height.
constexpr int kUnbounded = 1 << 20;
constexpr std::string_view kWordmark = "Quarn Brenk";

// "Sign Out", the mode link and "Change Mode": small tertiary text that
// turns brand while the pointer is over it.
Dimensions SidebarLink(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Clickable& click,
                       std::string_view text) {
  return components::PointerClickable(
      ctx, click,
      [&](toolkit::Context& c) {
        // When the area is forced larger than the text, the label keeps to its left edge, halfway
        // down.
        return toolkit::Align(c, toolkit::Direction::kW, [&](toolkit::Context& lc) {
          const toolkit::Color color =
              click.Hovered() ? components::BrandPrimary : components::PaletteFor(theme).TextTertiary;
          return toolkit::LayoutLabel(lc, theme, {.sizeSp = TextSp(theme, 12), .color = color}, text);
        });
      },
      text);
}

}  // namespace

// Both arrangements draw the widgets built here, so a block added to one must also go into the
// other and into the measured sum that chooses between them. The widgets refer to locals of this
// method and are valid only until it returns.
Dimensions Sidebar::layoutExpanded(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& p = components::PaletteFor(theme);
  // Gives a widget that takes no room while `show` is false, so the arrays below can keep a fixed
  // number of blocks. It holds the block by reference: pass a named local that outlives the
  // widget, since a temporary would be gone by the time it is called.
  auto shown = [](bool show, auto&& block) {
    return [show, &block](toolkit::Context& c) { return show ? block(c) : Dimensions{}; };
  };
  // `bottom` is captured by value because it is a parameter that ends with this call, while the
  // returned widget runs later.
  auto rule = [&](float bottom) {
    return [this, &p, bottom](toolkit::Context& c) {
      return Inset{.right = 20, .bottom = bottom, .left = 20}.Layout(
          c, [&](toolkit::Context& rc) { return divider(rc, p.Divider); });
    };
  };
  auto staffName = [&](toolkit::Context& c) {
    return Inset{.right = 20, .bottom = 2, .left = 20}.Layout(c, [&](toolkit::Context& lc) {
      return toolkit::LayoutLabel(
          lc, theme, {.weight = toolkit::Weight::kMedium, .sizeSp = TextSp(theme, 14), .color = p.TextPrimary},
          UserName);
    });
  };
  auto changeMode = [&](toolkit::Context& c) {
    return Inset{.right = 20, .bottom = 8, .left = 20}.Layout(
        c, [&](toolkit::Context& lc) { return SidebarLink(lc, theme, ChangeMode, "Change Mode"); });
  };
  auto version = [&](toolkit::Context& c) {
    return Inset{.top = 4, .right = 20, .bottom = 16, .left = 20}.Layout(c, [&](toolkit::Context& lc) {
      return toolkit::LayoutLabel(lc, theme, {.sizeSp = TextSp(theme, 12), .color = p.TextTertiary}, Version);
    });
  };
  auto navEntry = [&](toolkit::Context& ec, int i) {
    toolkit::Context entry = sidebar_parts::FullWidth(ec);
    // Only the item just before is compared, so a section that comes back after another gets its
    // heading again: Sell, Sell, Till, Sell gives three headings. The test for 0 comes first and
    // keeps Items[i - 1] in range.
    const bool opensSection = i == 0 || Items[i].Section != Items[i - 1].Section;
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        entry, {Rigid([&](toolkit::Context& hc) {
                  return opensSection ? layoutSectionLabel(hc, theme, Items[i].Section) : Dimensions{};
                }),
                Rigid([&](toolkit::Context& ic) { return navItem(ic, theme, i); })});
  };
  const bool banner = UpdateState != UpdateBannerState::kHidden;
  auto header = [&](toolkit::Context& c) { return layoutHeader(c, theme); };
  auto store = [&](toolkit::Context& c) { return layoutStoreBlock(c, theme); };
  auto collapse = [&](toolkit::Context& c) { return layoutCollapseToggle(c, theme); };
  auto account = [&](toolkit::Context& c) { return layoutAccountRow(c, theme); };
  auto themeToggle = [&](toolkit::Context& c) { return layoutThemeToggle(c, theme); };
  auto update = [&](toolkit::Context& c) { return layoutUpdateBanner(c, theme); };
  auto topRule = rule(0);
  auto footRule = rule(4);
  // The store, the staff name and the account links depend on the sign-in; Change Mode, the theme
  // row and the version are drawn either way.
  auto shownStore = shown(IsLoggedIn, store);
  auto shownStaff = shown(IsLoggedIn, staffName);
  auto shownAccount = shown(IsLoggedIn, account);
  auto shownUpdate = shown(banner, update);
  // Stands in for the 8 dp top inset the navigation list has in the other arrangement, so the
  // measured sum covers that gap too.
  auto navStart = [](toolkit::Context& c) { return Dimensions{{0, c.Dp(8)}}; };
  // Scrolled, the update card comes before the items, where it shows.
  const std::array<toolkit::Widget, 5> above{header, topRule, shownStore, shownUpdate, navStart};
  const std::array<toolkit::Widget, 7> below{collapse,   footRule,    shownStaff, shownAccount,
                                             changeMode, themeToggle, version};
  const int items = static_cast<int>(Items.size());
  // Maps one running index onto the blocks before the items, the items, and the blocks after them.
  // With 5 before, 10 items and 7 after, 0 to 4 pick from `above`, 5 to 14 are items 0 to 9, and
  // 15 to 21 pick from `below`.
  auto block = [&](toolkit::Context& c, int i) {
    const int n = static_cast<int>(above.size());
    if (i < n) return above[static_cast<std::size_t>(i)](c);
    if (i < n + items) return navEntry(c, i - n);
    return below[static_cast<std::size_t>(i - n - items)](c);
  };
  const int blocks = static_cast<int>(above.size() + below.size()) + items;
  // A window too short for the whole column scrolls it as one, so that
  // every item shows at its full height; one tall enough keeps the blocks
  // after the items at the bottom of the column.
  int natural = 0;
  // Loose constraints and a very large height let each block report its own height instead of one
  // cut or stretched to the window. Measuring runs the block's layout code, so navItem, with its
  // icon decoding and hover motion, runs here before the pass that draws.
  for (int i = 0; i < blocks; ++i) {
    natural += toolkit::Measure(ctx, toolkit::Constraints::Loose({ctx.constraints.max.x, kUnbounded}),
                                [&](toolkit::Context& c) { return block(c, i); })
                   .dims.size.y;
  }
  // An exact fit does not scroll: in a column of 700 px, blocks of 700 px stay fixed and 701 px
  // scroll.
  if (natural > ctx.constraints.max.y) {
    toolkit::Context list = ctx;
    // Raising the minimum to the maximum asks the list for the whole column, whatever its blocks
    // add up to.
    list.constraints.min = list.constraints.max;
    return ColumnList.Layout(list, theme, blocks, block);
  }
  auto navigation = [&](toolkit::Context& c) {
    return Inset{.top = 8}.Layout(c, [&](toolkit::Context& lc) { return NavList.Layout(lc, theme, items, navEntry); });
  };
  // The list takes what the others leave, so the blocks after it sit at
  // the bottom of the column.
  const toolkit::Flex column{.axis = toolkit::Axis::kVertical};
  // Since the sum was found to fit, the share left to the list has room for the items at full
  // height. The update card sits near the foot here, between the theme row and the version.
  return column.Layout(ctx, {
      Rigid(header),
      Rigid(topRule),
      Rigid(shownStore),
      toolkit::Flexed(1, navigation),
      Rigid(collapse),
      Rigid(footRule),
      Rigid(shownStaff),
      Rigid(shownAccount),
      Rigid(changeMode),
      Rigid(themeToggle),
      Rigid(shownUpdate),
      Rigid(version),
  });
}

// The row is widened to the full column first: the badge can reach the right edge only if its
// flexed part has the spare width to align in.
Dimensions Sidebar::layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return Inset{.top = 12, .right = 20, .bottom = 12, .left = 20}.Layout(ctx, [&](toolkit::Context& c) {
    toolkit::Context row = sidebar_parts::FullWidth(c);
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        row, {Rigid([&](toolkit::Context& lc) {
                // A width of 0 marks a logo that did not decode; the name in text then takes its
                // place, so the header is not left blank.
                if (logoSize().x > 0) return logo_.Layout(lc, kLogoWidthDp);
                return toolkit::LayoutLabel(lc, theme,
                                            {.stack = toolkit::FontStack::kHeading,
                                             .weight = toolkit::Weight::kMedium,
                                             .sizeSp = TextSp(theme, 20),
                                             .color = components::BrandPrimary},
                                            kWordmark);
              }),
              toolkit::Flexed(1, [&](toolkit::Context& bc) {
                return toolkit::Align(bc, toolkit::Direction::kE, [&](toolkit::Context& x) {
                  return components::ConnectionBadge(x, theme, Connected);
                });
              })});
  });
}

// The whole row is the target for SwitchStore, not just the word "Change". An 8 dp margin outside
// the backdrop and 8 dp inside it put the name 16 dp from the column's edge.
Dimensions Sidebar::layoutStoreBlock(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& p = components::PaletteFor(theme);
  return Inset{.top = 8, .right = 8, .bottom = 4, .left = 8}.Layout(ctx, [&](toolkit::Context& c) {
    toolkit::Context block = sidebar_parts::FullWidth(c);
    return components::PointerClickable(block, SwitchStore, [&](toolkit::Context& cc) {
      return sidebar_parts::Backdrop(cc, SwitchStore.Hovered(), p.SidebarHover, [&](toolkit::Context& bc) {
        return Inset{.top = 4, .right = 8, .bottom = 4, .left = 8}.Layout(bc, [&](toolkit::Context& ic) {
          // The name is flexed and "Change" is rigid, so a long name is held to the width the link
          // leaves and does not push the link out.
          return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
              ic, {toolkit::Flexed(1,
                                   [&](toolkit::Context& nc) {
                                     return toolkit::LayoutLabel(nc, theme,
                                                                 {.weight = toolkit::Weight::kSemiBold,
                                                                  .sizeSp = TextSp(theme, 14),
                                                                  .color = p.TextPrimary},
                                                                 StoreName);
                                   }),
                   Rigid([&](toolkit::Context& lc) {
                     return Inset{.left = 4}.Layout(lc, [&](toolkit::Context& tc) {
                       return toolkit::LayoutLabel(
                           tc, theme, {.sizeSp = TextSp(theme, 12), .color = components::BrandPrimary}, "Change");
                     });
                   })});
        });
      });
    });
  });
}

// layoutExpanded shows this row only while signed in, so the mode link needs both the sign-in and
// ShowSwitcher.
Dimensions Sidebar::layoutAccountRow(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return Inset{.right = 20, .bottom = 8, .left = 20}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {Rigid([&](toolkit::Context& lc) { return SidebarLink(lc, theme, SwitchUser, "Sign Out"); }),
            Rigid([&](toolkit::Context& lc) {
              if (!ShowSwitcher) return Dimensions{};
              return Inset{.left = 16}.Layout(lc, [&](toolkit::Context& mc) {
                // The link names where it leads, not the current mode: checkout offers "Tools",
                // and any other mode offers "Checkout".
                return SidebarLink(mc, theme, ModeSwitcher, Mode == kCheckoutMode ? "Tools" : "Checkout");
              });
            })});
  });
}

// The dot and the label show the theme in force, not the one a click leads to. The backdrop is on
// at all times, while those of the store and collapse rows wait for hover. Insets of 12 dp outside
// and 12 inside start the dot 24 dp in, level with the navigation icons at 8 plus 16.
Dimensions Sidebar::layoutThemeToggle(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& p = components::PaletteFor(theme);
  return Inset{.right = 12, .bottom = 8, .left = 12}.Layout(ctx, [&](toolkit::Context& c) {
    return components::SurfaceClickable(c, ThemeToggle, [&](toolkit::Context& cc) {
      return sidebar_parts::Backdrop(cc, true, p.SidebarHover, [&](toolkit::Context& bc) {
        return Inset{.top = 8, .right = 12, .bottom = 8, .left = 12}.Layout(bc, [&](toolkit::Context& ic) {
          return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
              ic, {Rigid([&](toolkit::Context& dc) {
                     return components::StatusDot(
                         dc, 8, IsDark ? sidebar_parts::kThemeDotDark : sidebar_parts::kThemeDotLight);
                   }),
                   Rigid([&](toolkit::Context& lc) {
                     return Inset{.left = 8}.Layout(lc, [&](toolkit::Context& tc) {
                       return toolkit::LayoutLabel(tc, theme, {.sizeSp = TextSp(theme, 14), .color = p.TextSecondary},
                                                   IsDark ? "Dark Mode" : "Light Mode");
                     });
                   })});
        });
      });
    });
  });
}

Dimensions Sidebar::layoutCollapseToggle(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const components::Palette& p = components::PaletteFor(theme);
  return Inset{.right = 8, .bottom = 8, .left = 8}.Layout(ctx, [&](toolkit::Context& c) {
    return components::SurfaceClickable(
        c, CollapseBtn,
        [&](toolkit::Context& cc) {
          // Read once, so the chevron, the label and the backdrop change together.
          const bool hot = CollapseBtn.Hovered();
          const toolkit::Color ink = hot ? components::BrandPrimary : p.TextTertiary;
          return sidebar_parts::Backdrop(cc, hot, p.SidebarHover, [&](toolkit::Context& bc) {
            return Inset{.top = 8, .right = 12, .bottom = 8, .left = 12}.Layout(bc, [&](toolkit::Context& ic) {
              // At 12 dp high the chevron is 7.2 dp across. It starts 8 + 12 = 20 dp in, level
              // with the header and the rules.
              return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
                  ic, {Rigid([&](toolkit::Context& vc) { return chevron(vc, true, 12, 1.5f, ink); }),
                       Rigid([&](toolkit::Context& lc) {
                         return Inset{.left = 8}.Layout(lc, [&](toolkit::Context& tc) {
                           return toolkit::LayoutLabel(tc, theme, {.sizeSp = TextSp(theme, 12), .color = ink},
                                                       "Collapse");
                         });
                       })});
            });
          });
        },
        "Collapse");
  });
}

}  // namespace qb::shell
